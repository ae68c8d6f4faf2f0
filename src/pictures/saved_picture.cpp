/*
 * Asks the operator for a picture file, opens it and loads the settings stored in its header.
 * chooseSavedPicture loops until it has an opened file or an empty entry, and each refusal leads
 * back to a cleared prompt. readHeaderItems must follow it and come before the picture lines are
 * read, since the same reader serves both. The open file stays with the station's channels, so
 * closeSavedPicture ends the use of the SavedPicture that reads from it. File steps go through
 * attemptOnce, so a failure returns to the prompt instead of being repeated.
 */
#include "pictures/saved_picture.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "console/console.h"
#include "picture_file/picture_file.h"
#include "settings/settings_file.h"
#include "station/station.h"

namespace vivo {

namespace {

constexpr const char* ContinueMessage = " HIT ANY KEY TO CONTINUE ";
constexpr const char* ExtensionMessage = " I MUST HAVE THE EXTENSION ` .PCC ' ON THE FILE ";
constexpr const char* NotFoundMessage = " ERROR FILE NAME NOT FOUND ";
constexpr const char* CannotOpenMessage = " ERROR CANNOT OPEN THAT FILE ";
constexpr const char* CannotListMessage = " ERROR CANNOT LIST THE PICTURE FILES ";
constexpr const char* NoPicturesMessage = " NO PICTURE FILES FOUND .. HIT ANY KEY TO CONTINUE ";
constexpr const char* BadHeaderMessage = " ERROR CANNOT READ THE PICTURE FILE HEADER ";

constexpr int EntryRow = 15;
constexpr int EntryColumn = 40;
constexpr int FirstListingRow = 17;
constexpr int LastListingRow = 24;

// A file name as the listing shows it: control bytes would move the cursor or sound the
// bell, so they show as question marks.
std::string shownName(const std::string& name, std::size_t width) {
  std::string shown = name.substr(0, width);
  for (char& c : shown) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) c = '?';
  }
  return shown;
}

void waitForAnyKey(Console& console) {
  console.keyboard().waitKey();
}

// The names of the picture files, in columns below the entry line. A directory with more
// of them than the rows hold is shown a page at a time, each page ending with a key.
void showListing(Console& console, Files& files, ErrorTrap& trap) {
  std::vector<std::string> names;
  if (!attemptOnce(trap, location::SavedPictureList,
                   [&] { names = files.list(PictureWildcard); })) {
    refusalNotice(console, CannotListMessage);
    return;
  }
  if (names.empty()) {
    statusBar(console, NoPicturesMessage);
    waitForAnyKey(console);
    return;
  }
  constexpr std::size_t Width = 80;
  std::size_t longest = 0;
  for (const auto& n : names) longest = std::max(longest, n.size());
  // Two blanks part the names, within limits of 14 and 80. A longest name of 12 gives 14 columns,
  // so 5 names a row and 40 a page over the 8 rows; one of 18 gives 20 columns, 4 a row and 32 a
  // page. The upper limit keeps perRow at 1 or more, so the divisions below never meet a zero.
  std::size_t columnWidth = std::clamp<std::size_t>(longest + 2, 14, Width);
  std::size_t perRow = Width / columnWidth;
  std::size_t rows = LastListingRow - FirstListingRow + 1;
  std::size_t perPage = perRow * rows;
  Display& d = console.display();
  for (std::size_t first = 0; first < names.size(); first += perPage) {
    // The listing rows are blanked before each page, or names of a fuller page would remain beside
    // those of a shorter last one.
    for (int row = FirstListingRow; row <= LastListingRow; ++row) {
      d.locate(row, 1);
      d.write(std::string(Width, ' '), false);
    }
    std::size_t last = std::min(names.size(), first + perPage);
    for (std::size_t i = first; i < last; ++i) {
      std::size_t slot = i - first;
      // Names run across, then down: with 5 a row and 14 columns each, slot 7 lands on row 18,
      // column 29.
      d.locate(FirstListingRow + static_cast<int>(slot / perRow),
               1 + static_cast<int>((slot % perRow) * columnWidth));
      // One column less than the width keeps a blank between a cut name and its neighbour.
      d.write(shownName(names[i], columnWidth - 1), false);
    }
    statusBar(console, ContinueMessage);
    waitForAnyKey(console);
  }
}

}  // namespace

std::optional<SavedPicture> chooseSavedPicture(Station& station, std::string_view prompt) {
  Console& console = station.console;
  Files& files = station.machine.files();
  for (;;) {
    Display& d = console.display();
    d.clear();
    titleBar(console, console.programTitle());
    statusBar(console, prompt);
    d.locate(EntryRow, EntryColumn);
    std::string name = readLine(console, true);
    if (name.empty()) return std::nullopt;
    if (name == "*") {
      showListing(console, files, station.trap);
      continue;
    }
    // The extension is tested before the name reaches the file system, so other names are never
    // looked up or opened.
    if (!hasPictureExtension(name)) {
      tone(console, 400, 10);
      statusBar(console, ExtensionMessage);
      pauseMs(console, 2000);
      continue;
    }
    std::optional<std::uint64_t> length;
    // Two outcomes are kept apart: a false result means the lookup itself failed, while a lookup
    // that succeeds without a length means there is no such picture.
    if (!attemptOnce(station.trap, location::SavedPictureLength,
                     [&] { length = files.length(name); })) {
      refusalNotice(console, CannotOpenMessage);
      continue;
    }
    if (!length || *length == 0) {
      // An empty file, a folder, a named pipe or a device is no picture. Nothing was
      // created by looking, so nothing is deleted: the name may be anything anywhere.
      refusalNotice(console, NotFoundMessage);
      continue;
    }
    if (!attemptOnce(station.trap, location::SavedPictureOpen,
                     [&] { station.channels.openSavedPicture(name); })) {
      refusalNotice(console, CannotOpenMessage);
      continue;
    }
    return SavedPicture(*station.channels.savedPicture(), *length, name);
  }
}

bool readHeaderItems(Station& station, SavedPicture& picture) {
  Settings header;
  // The items are read into a local Settings, so a read that fails half way cannot leave the
  // configuration with a mixture of old and new values.
  if (!attemptOnce(station.trap, location::SavedPictureHeader,
                   [&] { header = picture.reader.readHeaderItems(); })) {
    closeSavedPicture(station.channels, station.trap);
    refusalNotice(station.console, BadHeaderMessage);
    return false;
  }
  station.config.replaceSettings(header);
  return true;
}

bool readPictureHeader(Station& station, SavedPicture& picture) {
  if (!readHeaderItems(station, picture)) return false;
  rebuildLineValues(station.config, station.console);
  return true;
}

void closeSavedPicture(Channels& channels, ErrorTrap& trap) {
  // The print closes the picture in playSavedLines and again in playToPrinter; this test lets the
  // later call pass without effect.
  if (!channels.savedPicture()) return;
  trap.attempt(
      location::SavedPictureClose, [&] { channels.savedPicture()->close(); }, Next::MainMenu);
  // The close above reaches the file through the channels, so the file may be dropped only after
  // it.
  channels.dropSavedPicture();
}

}  // namespace vivo
