#include "pictures/export_saved.h"

#include "console/console.h"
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

// Reads the rest of the open picture file, raw: the export cuts its lines itself, from
// the header on, and leaves the configuration alone.
Bytes readOpenFile(InputFile& file) {
  Bytes bytes;
  while (!file.atEnd()) {
    Bytes part = file.read(1 << 16);
    if (part.empty()) break;
    bytes += part;
  }
  return bytes;
}

}  // namespace

Next exportSavedPicture(Station& station) {
  Console& console = station.console;
  Files& files = station.machine.files();
  ErrorTrap& trap = station.trap;
  for (;;) {
    std::optional<SavedPicture> picture = chooseSavedPicture(station, ExportPrompt);
    if (!picture) return Next::MainMenu;
    Bytes bytes;
    bool read = attemptOnce(trap, location::ExportRead,
                            [&] { bytes = readOpenFile(*station.channels.savedPicture()); });
    closeSavedPicture(station.channels, trap);
    if (!read) {
      refusalNotice(console, CannotReadMessage);
      continue;
    }
    PngTexts texts{picture->name, modifiedTimeOf(files, picture->name)};
    statusBar(console, countText(0));
    PngExport result =
        exportPicturePng(bytes, station.config.activeResetCodes(), texts,
                         [&](std::size_t lines) { statusBar(console, countText(lines)); });
    switch (result.problem) {
      case PictureProblem::None:
        break;
      case PictureProblem::DamagedHeader:
      case PictureProblem::OversizedHeader:
        refusalNotice(console, BadHeaderMessage);
        continue;
      case PictureProblem::UnusableGeometry:
        printerTypeError(console);
        continue;
      case PictureProblem::NoWholeLines:
        refusalNotice(console, NoLinesMessage);
        continue;
      case PictureProblem::EncoderFailed:
        refusalNotice(console, EncoderMessage);
        continue;
    }
    const std::string pngName = pngNameFor(picture->name);
    // A retry writes the whole PNG again; giving up (Esc) leaves no part of it behind.
    trap.attempt(
        location::ExportWrite, [&] { writeFileReplacing(files, pngName, result.png); },
        Next::MainMenu);
    statusBar(console, exportedText(pngName));
    console.keyboard().waitKey();
    return Next::MainMenu;
  }
}

bool writePngBeside(Files& files, ErrorTrap& trap, const Bytes& resetCodes,
                    const std::string& pictureName, const PngCaption& caption) {
  Bytes bytes;
  if (!attemptOnce(trap, location::BesideRead,
                   [&] { bytes = readPictureFile(files, pictureName); }))
    return false;
  PngTexts texts{pictureName, modifiedTimeOf(files, pictureName), caption.title,
                 caption.description};
  PngExport result = exportPicturePng(bytes, resetCodes, texts);
  if (result.problem != PictureProblem::None) return false;
  return attemptOnce(trap, location::BesideWrite,
                     [&] { writeFileReplacing(files, pngNameFor(pictureName), result.png); });
}

}  // namespace vivo
