#include "pictures/export_saved.h"

#include <functional>
#include <optional>

#include "console/console.h"
#include "picture_file/picture_reader.h"
#include "pictures/png_export.h"
#include "pictures/saved_picture.h"
#include "pictures/saved_pictures.h"
#include "settings/geometry_update.h"

namespace vivo {

namespace {

constexpr const char* ExportPrompt =
    " ENTER THE FILE NAME YOU WISH TO EXPORT OR ENTER `*' FOR DIRECTORY ";
constexpr const char* BadHeaderMessage = " ERROR CANNOT READ THE PICTURE FILE HEADER ";
constexpr const char* CannotReadMessage = " ERROR CANNOT READ THAT FILE ";
constexpr const char* NoLinesMessage = " ERROR NO WHOLE PICTURE LINE IN THAT FILE ";
constexpr const char* EncoderMessage = " ERROR CANNOT MAKE THE PNG IMAGE ";

std::string countText(std::size_t lines) {
  return " EXPORTING PICTURE .. LINE " + std::to_string(lines) + " ";
}

std::string exportedText(const std::string& pngName) {
  return " PICTURE EXPORTED TO " + pngName + " ..  HIT ANY KEY TO CONTINUE ";
}

// The picture file's modification time for the PNG's Creation Time; a file system that
// cannot tell it leaves the text out rather than stopping the export.
std::optional<std::int64_t> modifiedTimeOf(Files& files, const std::string& name) {
  try {
    return files.modifiedTime(name);
  } catch (const DeviceFailure&) {
    return std::nullopt;
  }
}

// Thrown when the user gave up a read of the second pass at its failure report.
struct ReadGivenUp {};

// The second pass of an export: the picture file read afresh (its open and every read
// through `guardRead`), its PNG written beside `pngName` and renamed over it once whole,
// straightened with the slant memory beside the settings unless `asReceived`.
PngExport writeCountedPng(Files& files, const std::string& pictureName, const std::string& pngName,
                          const PictureCount& count, const PngTexts& texts, const RowsPass& pass,
                          bool asReceived) {
  PngExport result;
  SlantMemory memory = asReceived ? SlantMemory() : loadSlantMemory(files);
  RowsPass straight = pass;
  straight.straightening = {asReceived, &memory};
  writeFileReplacing(files, pngName, [&](OutputFile& out) {
    std::optional<PictureReader> reader;
    pass.guardRead([&] { reader.emplace(files, pictureName); });
    result = writePicturePng(count, *reader, texts, out, straight);
    reader->close();
    return result.problem == PictureProblem::None;
  });
  rememberSlant(files, memory, result);
  return result;
}

// The problems of a picture as F4 answers them; false when there is none.
bool refused(Console& console, PictureProblem problem) {
  switch (problem) {
    case PictureProblem::None:
      return false;
    case PictureProblem::DamagedHeader:
    case PictureProblem::OversizedHeader:
      refusalNotice(console, BadHeaderMessage);
      return true;
    case PictureProblem::UnusableGeometry:
      printerTypeError(console);
      return true;
    case PictureProblem::NoWholeLines:
      refusalNotice(console, NoLinesMessage);
      return true;
    case PictureProblem::EncoderFailed:
      refusalNotice(console, EncoderMessage);
      return true;
    case PictureProblem::ChangedWhileRead:
      refusalNotice(console, CannotReadMessage);
      return true;
  }
  return true;
}

// Counts the lines of the chosen picture (the first pass, from the open file the prompt
// gave); false, with the file closed and the refusal shown, when it cannot be read.
bool countChosenPicture(Station& station, SavedPicture& picture, PictureCount& count) {
  Machine& machine = station.machine;
  RowsPass pass;
  pass.guardRead = [&](const std::function<void()>& read) {
    machine.keepUp();
    read();
  };
  bool read = attemptOnce(station.trap, location::ExportRead, [&] {
    count = countPictureLines(picture.reader, station.config.activeResetCodes(), pass);
  });
  closeSavedPicture(station.channels, station.trap);
  if (!read) refusalNotice(station.console, CannotReadMessage);
  return read;
}

}  // namespace

Next exportSavedPicture(Station& station) {
  Console& console = station.console;
  Files& files = station.machine.files();
  ErrorTrap& trap = station.trap;
  for (;;) {
    std::optional<SavedPicture> picture = chooseSavedPicture(station, ExportPrompt);
    if (!picture) return Next::MainMenu;
    PictureCount count;
    if (!countChosenPicture(station, *picture, count)) continue;
    PngTexts texts{picture->name, modifiedTimeOf(files, picture->name)};
    statusBar(console, countText(0));
    if (refused(console, count.problem)) continue;
    const std::string pngName = pngNameFor(picture->name);
    // The second pass reads the file again, counting on the status bar; a failing read is
    // reported as a read, and the program's end (a signal) stops it between two reads.
    RowsPass pass;
    pass.onLine = [&](std::size_t lines) { statusBar(console, countText(lines)); };
    pass.guardRead = [&](const std::function<void()>& read) {
      station.machine.keepUp();
      trap.attempt(location::ExportRead, read, Next::MainMenu);
    };
    PngExport result;
    // A retry writes the whole PNG again; giving up (Esc) leaves no part of it behind.
    trap.attempt(
        location::ExportWrite,
        [&] {
          result = writeCountedPng(files, picture->name, pngName, count, texts, pass,
                                   station.pngAsReceived);
        },
        Next::MainMenu);
    if (refused(console, result.problem)) continue;
    statusBar(console, exportedText(pngName));
    console.keyboard().waitKey();
    return Next::MainMenu;
  }
}

bool writePngBeside(Files& files, ErrorTrap& trap, const Bytes& resetCodes,
                    const std::string& pictureName, bool asReceived, const PngCaption& caption) {
  PictureCount count;
  if (!attemptOnce(trap, location::BesideRead, [&] {
        PictureReader reader(files, pictureName);
        count = countPictureLines(reader, resetCodes);
        reader.close();
      }))
    return false;
  if (count.problem != PictureProblem::None) return false;
  PngTexts texts{pictureName, modifiedTimeOf(files, pictureName), caption.title,
                 caption.description};
  RowsPass pass;
  pass.guardRead = [&](const std::function<void()>& read) {
    if (!attemptOnce(trap, location::BesideRead, read)) throw ReadGivenUp{};
  };
  try {
    return attemptOnce(trap, location::BesideWrite, [&] {
      writeCountedPng(files, pictureName, pngNameFor(pictureName), count, texts, pass, asReceived);
    });
  } catch (const ReadGivenUp&) {
    // Reported once at the read; the reception goes on without the PNG.
    return false;
  }
}

}  // namespace vivo
