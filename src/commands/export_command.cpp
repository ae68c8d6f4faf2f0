/*
 * Exports picture files as PNGs from a command line. The arguments are read to the end before the
 * first export, so a wrong option leaves everything untouched. Each file is then read in two
 * passes: the first counts its lines and finds problems, the second uses that count to write the
 * PNG under a temporary name that replaces the target once whole. Device failures, lack of memory
 * and picture problems become one message for the file, and the loop goes on to the next.
 */
#include "commands/export_command.h"

#include <functional>
#include <new>
#include <optional>

#include "base/whole_files.h"
#include "picture_file/picture_reader.h"
#include "pictures/png_export.h"

namespace vivo {

namespace {

std::string baseName(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Keeps the slash, so "in/WX.PCC" gives "in/" and "/WX.PCC" gives "/". A bare name gives an empty
// folder, which inFolder takes as no prefix at all.
std::string folderOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// "out" and "out/" both lead to "out/WX.PNG".
std::string inFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string linesText(std::size_t lines) {
  return std::to_string(lines) + (lines == 1 ? " line" : " lines");
}

// A failing read of the picture file during the second pass, told apart from a failing
// write of the PNG.
struct ReadFailure {
  DeviceFailure failure;
};

// One file; false when it failed (the message is in `err`). The file is read twice, a
// chunk at a time, and never held in memory.
bool exportOne(const std::string& name, const std::string& outputFolder, bool outputGiven,
               Files& files, const CommandOutput& output) {
  // Returns false so that a failing step can report and leave in one statement.
  auto fail = [&](const std::string& message) {
    output.err("vivograph: " + name + ": " + message + "\n");
    return false;
  };
  std::optional<std::int64_t> modified;
  PictureCount count;
  try {
    // The length is asked for before the file is opened: a name without one is explained by its
    // kind and never reaches the reader.
    std::optional<std::uint64_t> length = files.length(name);
    if (!length) return fail(notAPictureFile(files, name));
    PictureReader reader(files, name);
    count = countPictureLines(reader, std::nullopt);
    reader.close();
    modified = files.modifiedTime(name);
  } catch (const DeviceFailure& f) {
    return fail("cannot read it: " + failureReason(f));
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
  // A problem found while counting ends the export before any output file is made.
  if (count.problem != PictureProblem::None) return fail(problemText(count.problem));
  std::string pngName =
      inFolder(outputGiven ? outputFolder : folderOf(name), pngNameFor(baseName(name)));
  RowsPass pass;
  // Reading and writing both fail with DeviceFailure, and in the second pass they are interleaved.
  // Reads run through this guard come out as ReadFailure instead.
  pass.guardRead = [](const std::function<void()>& read) {
    try {
      read();
    } catch (const DeviceFailure& f) {
      // ReadFailure does not derive from DeviceFailure, so the handler for write failures below
      // cannot take it. On its way out it passes through writeFileReplacing, which removes the
      // partial PNG and throws it on.
      throw ReadFailure{f};
    }
  };
  PngExport result;
  try {
    writeFileReplacing(files, pngName, [&](OutputFile& out) {
      // Optional, because the reader has to be opened inside the guard yet live on after it.
      std::optional<PictureReader> reader;
      pass.guardRead([&] { reader.emplace(files, name); });
      result = writePicturePng(count, *reader, PngTexts{baseName(name), modified}, out, pass);
      reader->close();
      // False makes writeFileReplacing drop the new file and keep an older PNG. The reason
      // survives in `result`, which is declared outside the lambda and looked at after the write.
      return result.problem == PictureProblem::None;
    });
  } catch (const ReadFailure& f) {
    return fail("cannot read it: " + failureReason(f.failure));
  } catch (const DeviceFailure& f) {
    return fail("cannot write " + pngName + ": " + failureReason(f));
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
  if (result.problem != PictureProblem::None) return fail(problemText(result.problem));
  output.out(name + " -> " + pngName + "  " + std::to_string(result.width) + " x " +
             std::to_string(result.height) + ", " + linesText(result.lines) + "\n");
  return true;
}

}  // namespace

std::string failureReason(const DeviceFailure& failure) {
  std::string detail = failure.what();
  // Searching from the end passes over a ": " inside a path: "read a: b.PCC: Input/output error"
  // gives "Input/output error".
  auto colon = detail.rfind(": ");
  return colon == std::string::npos ? detail : detail.substr(colon + 2);
}

std::string notAPictureFile(Files& files, const std::string& name) {
  switch (files.kindOf(name)) {
    case FileKind::Missing:
      return "no such file";
    case FileKind::Folder:
      return "is a folder, not a picture file";
    case FileKind::NamedPipe:
      return "is a named pipe, not a picture file";
    case FileKind::Device:
      return "is a device, not a picture file";
    case FileKind::Plain:
    case FileKind::Other:
      // These kinds have no more exact wording and share the general sentence below.
      break;
  }
  return "is not a picture file";
}

int exportCommand(const std::vector<std::string>& arguments, Files& files,
                  const CommandOutput& output) {
  std::vector<std::string> names;
  std::string outputFolder;
  bool outputGiven = false;
  bool optionsEnded = false;
  auto usage = [&](const std::string& message) {
    output.err("vivograph export: " + message +
               "\nUsage: vivograph export FILE.PCC... [--output DIR]\n");
    return exit_status::Usage;
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    // An empty argument and a lone "-" count as names. After "--" everything does, so a file
    // called "-a.PCC" can be exported.
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      names.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--output" || arg == "-o") {
      // The next argument is taken as the folder even when it begins with a dash. If the option is
      // repeated, the last folder counts.
      if (i + 1 >= arguments.size() || arguments[i + 1].empty())
        return usage("option '" + arg + "' needs a folder");
      outputFolder = arguments[++i];
      outputGiven = true;
    } else if (arg.rfind("--output=", 0) == 0) {
      // The prefix is 9 characters long, so "--output=png" leaves "png".
      outputFolder = arg.substr(9);
      if (outputFolder.empty()) return usage("option '--output' needs a folder");
      outputGiven = true;
    } else {
      return usage("unknown option '" + arg + "'");
    }
  }
  if (names.empty()) return usage("no picture file named");
  bool allDone = true;
  // A failure only changes the exit status; the remaining files are still exported.
  for (const std::string& name : names)
    if (!exportOne(name, outputFolder, outputGiven, files, output)) allDone = false;
  return allDone ? exit_status::Success : exit_status::Failed;
}

}  // namespace vivo
