#pragma once

#include <initializer_list>

// Every step number the error trap can show, in one place. Each subsystem owns one range
// of ten or twenty numbers; a number names one step that can fail, and no two steps
// share one.
namespace vivo::location {

// 1..9: the start of the program and the settings file.
inline constexpr int WakeUp = 1;
inline constexpr int LoadSettings = 2;
inline constexpr int SaveSettings = 3;

// 10..19: the controller link.
inline constexpr int LinkOpen = 10;         // opening the port for a reception
inline constexpr int LinkSetUp = 11;        // the set-up command lines
inline constexpr int LinkCommandMode = 12;  // the three bytes of value 3 at set-up
inline constexpr int LinkStart = 13;        // "FAX", "LOCK", "TRANS" after the questions
inline constexpr int LinkClose = 14;        // closing the port at the end of a reception

// 20..39: the reception.
inline constexpr int PictureNameCheck = 20;  // testing a picture name with the file system
inline constexpr int PictureCreate = 21;     // creating a picture file and its header
inline constexpr int PrinterOpen = 22;       // opening the printer for a reception
inline constexpr int SerialRead = 23;        // taking the received bytes, waiting for more
inline constexpr int PictureWrite = 24;      // appending a line to the picture file
inline constexpr int PrinterWrite = 25;      // sending a line to the printer
inline constexpr int PictureClose = 26;      // closing a picture file
inline constexpr int PrinterClose = 27;      // closing the printer

// 40..49: the live controls during a reception.
inline constexpr int LiveCommandMode = 40;  // the three bytes of value 3 before a command
inline constexpr int LiveOption = 41;       // "WIDESHFT", "LEFTRITE" or "FAXNEG" on or off
inline constexpr int LiveTrans = 42;        // "TRANS" after a live command
inline constexpr int LiveJustify = 43;      // the "JUSTIFY" line
inline constexpr int LiveReset = 44;        // "RCVE"

// 50..59: saved pictures shown or printed.
inline constexpr int SavedPictureList = 50;
inline constexpr int SavedPictureLength = 51;
inline constexpr int SavedPictureOpen = 53;
inline constexpr int SavedPictureHeader = 54;
inline constexpr int SavedPictureRead = 55;
inline constexpr int SavedPictureClose = 56;
inline constexpr int SavedPicturePrinterOpen = 57;
inline constexpr int SavedPicturePrinterSend = 58;
inline constexpr int SavedPicturePrinterClose = 59;

// 70..79: PNG export, of a chosen picture and beside a received one.
inline constexpr int ExportRead = 70;   // reading the chosen picture file
inline constexpr int ExportWrite = 71;  // writing the PNG of the chosen picture
inline constexpr int BesideRead = 73;   // reading a received picture file again
inline constexpr int BesideWrite = 74;  // writing the PNG beside it

namespace range {
// Checks that each subsystem's numbers stay inside its range.
constexpr bool within(int first, int last, std::initializer_list<int> numbers) {
  for (int n : numbers)
    if (n < first || n > last) return false;
  return true;
}
static_assert(within(1, 9, {WakeUp, LoadSettings, SaveSettings}));
static_assert(within(10, 19, {LinkOpen, LinkSetUp, LinkCommandMode, LinkStart, LinkClose}));
static_assert(within(20, 39,
                     {PictureNameCheck, PictureCreate, PrinterOpen, SerialRead, PictureWrite,
                      PrinterWrite, PictureClose, PrinterClose}));
static_assert(within(40, 49, {LiveCommandMode, LiveOption, LiveTrans, LiveJustify, LiveReset}));
static_assert(within(50, 59,
                     {SavedPictureList, SavedPictureLength, SavedPictureOpen, SavedPictureHeader,
                      SavedPictureRead, SavedPictureClose, SavedPicturePrinterOpen,
                      SavedPicturePrinterSend, SavedPicturePrinterClose}));
static_assert(within(70, 79, {ExportRead, ExportWrite, BesideRead, BesideWrite}));
// Checks that no two steps share a number.
constexpr bool distinct(std::initializer_list<int> numbers) {
  for (const int* a = numbers.begin(); a != numbers.end(); ++a)
    for (const int* b = a + 1; b != numbers.end(); ++b)
      if (*a == *b) return false;
  return true;
}
static_assert(distinct({WakeUp,
                        LoadSettings,
                        SaveSettings,
                        LinkOpen,
                        LinkSetUp,
                        LinkCommandMode,
                        LinkStart,
                        LinkClose,
                        PictureNameCheck,
                        PictureCreate,
                        PrinterOpen,
                        SerialRead,
                        PictureWrite,
                        PrinterWrite,
                        PictureClose,
                        PrinterClose,
                        LiveCommandMode,
                        LiveOption,
                        LiveTrans,
                        LiveJustify,
                        LiveReset,
                        SavedPictureList,
                        SavedPictureLength,
                        SavedPictureOpen,
                        SavedPictureHeader,
                        SavedPictureRead,
                        SavedPictureClose,
                        SavedPicturePrinterOpen,
                        SavedPicturePrinterSend,
                        SavedPicturePrinterClose,
                        ExportRead,
                        ExportWrite,
                        BesideRead,
                        BesideWrite}));
}  // namespace range

}  // namespace vivo::location
