/*
 * Turns the record of one failed step into rows of plain words: what failed, on which device or
 * file, why, and what to do. describeFailure copies the platform's report into the record, to
 * which a caller can add the ports and the picture's name. failureSentence takes the verb and the
 * kind of device from the Steps table, settles the reason from the report or else from the bare
 * code, and joins verb, device, reason and advice. It tries the advice forms from long to none
 * until the rows fit, then falls back on cutting the text. No state is kept between calls.
 */
#include "failures/failure_sentence.h"

#include <algorithm>
#include <sstream>

#include "failures/failure_locations.h"

namespace vivo {

namespace {

// The sort of thing a step works on. It picks the name shown when the platform gave none and sways
// the advice: a refused device path leads to the dialout group for Serial and to the lp group for
// Printer.
enum class Kind { Serial, Printer, PictureFile, SettingsFile, SavedPicture, Other };

struct Step {
  Kind kind;
  // The start of the sentence. A space and the device follow it, so "CANNOT SEND TO" becomes
  // "CANNOT SEND TO COM1".
  const char* verb;
};

struct StepEntry {
  // Should occur once in the table: stepOf stops at the first match, so a second entry for the
  // same number would have no effect.
  int location;
  Step step;
};

// What each step does, by its number.
constexpr StepEntry Steps[] = {
    {location::WakeUp, {Kind::Serial, "CANNOT WAKE THE PK-232 ON"}},
    {location::LoadSettings, {Kind::SettingsFile, "CANNOT READ"}},
    {location::SaveSettings, {Kind::SettingsFile, "CANNOT SAVE"}},
    {location::LinkOpen, {Kind::Serial, "CANNOT OPEN"}},
    {location::LinkSetUp, {Kind::Serial, "CANNOT SEND TO"}},
    {location::LinkCommandMode, {Kind::Serial, "CANNOT SEND TO"}},
    {location::LinkStart, {Kind::Serial, "CANNOT SEND TO"}},
    {location::LiveCommandMode, {Kind::Serial, "CANNOT SEND TO"}},
    {location::LiveOption, {Kind::Serial, "CANNOT SEND TO"}},
    {location::LiveTrans, {Kind::Serial, "CANNOT SEND TO"}},
    {location::LiveJustify, {Kind::Serial, "CANNOT SEND TO"}},
    {location::LiveReset, {Kind::Serial, "CANNOT SEND TO"}},
    {location::LinkClose, {Kind::Serial, "CANNOT CLOSE"}},
    {location::SerialRead, {Kind::Serial, "CANNOT READ FROM"}},
    {location::PictureNameCheck, {Kind::PictureFile, "CANNOT CHECK THE NAME"}},
    {location::PictureCreate, {Kind::PictureFile, "CANNOT CREATE"}},
    {location::PictureWrite, {Kind::PictureFile, "CANNOT WRITE TO"}},
    {location::PictureClose, {Kind::PictureFile, "CANNOT CLOSE"}},
    {location::PrinterOpen, {Kind::Printer, "CANNOT OPEN"}},
    {location::SavedPicturePrinterOpen, {Kind::Printer, "CANNOT OPEN"}},
    {location::PrinterWrite, {Kind::Printer, "CANNOT PRINT ON"}},
    {location::SavedPicturePrinterSend, {Kind::Printer, "CANNOT PRINT ON"}},
    {location::PrinterClose, {Kind::Printer, "CANNOT CLOSE"}},
    {location::SavedPicturePrinterClose, {Kind::Printer, "CANNOT CLOSE"}},
    {location::SavedPictureList, {Kind::SavedPicture, "CANNOT LIST THE PICTURE FILES"}},
    {location::SavedPictureLength, {Kind::SavedPicture, "CANNOT LOOK UP"}},
    {location::SavedPictureOpen, {Kind::SavedPicture, "CANNOT OPEN"}},
    {location::SavedPictureHeader, {Kind::SavedPicture, "CANNOT READ"}},
    {location::SavedPictureRead, {Kind::SavedPicture, "CANNOT READ"}},
    {location::SavedPictureClose, {Kind::SavedPicture, "CANNOT CLOSE"}},
    {location::ExportRead, {Kind::SavedPicture, "CANNOT READ"}},
    {location::BesideRead, {Kind::SavedPicture, "CANNOT READ"}},
    {location::ExportWrite, {Kind::SavedPicture, "CANNOT WRITE"}},
    {location::BesideWrite, {Kind::SavedPicture, "CANNOT WRITE"}},
};

Step stepOf(int where) {
  for (const StepEntry& entry : Steps)
    if (entry.location == where) return entry.step;
  // A step without an entry still gets a sentence, such as "FAILED: DISK FULL. FREE SOME SPACE".
  // Other has no fallback name, so a device is shown only if the platform named one.
  return {Kind::Other, "FAILED"};
}

// The reason a bare code stands for, where the platform gave none.
FailureReason reasonOf(const FailureContextInfo& info) {
  // The platform's own reason goes first because it can say more than a code: InUse, OffLine and
  // DeviceGone, for example, have no case in the switch below.
  if (info.reason != FailureReason::Unknown) return info.reason;
  switch (info.code) {
    case failure::PermissionDenied:
      return FailureReason::PermissionDenied;
    case failure::DiskFull:
      return FailureReason::DiskFull;
    case failure::OutOfPaper:
      return FailureReason::OutOfPaper;
    case failure::DeviceFault:
      return FailureReason::DeviceFault;
    case failure::FileNotFound:
      return FailureReason::NoSuchFile;
    case failure::PathNotFound:
      return FailureReason::NoSuchFolder;
    case failure::BadFileName:
      return FailureReason::BadName;
    case failure::DeviceIoError:
      return FailureReason::InputOutput;
    case failure::SerialOverflow:
      return FailureReason::Overflow;
    // A timeout known only by its code becomes NoAnswer here, and so gets the same words and
    // advice as one the platform explained.
    case failure::DeviceTimeout:
      return FailureReason::NoAnswer;
    // Codes that stay Unknown are put into words by codeWords. A code given a case above no longer
    // gets there, so its words then come from reasonWords.
    default:
      return FailureReason::Unknown;
  }
}

// The words for a reason the platform gave; empty for Unknown.
std::string reasonWords(FailureReason reason) {
  // There is no default case, so a compiler that checks switches over enums can point out a newly
  // added reason that has no words yet.
  switch (reason) {
    case FailureReason::PermissionDenied:
      return "PERMISSION DENIED";
    case FailureReason::NoSuchDevice:
      return "NOT FOUND";
    case FailureReason::NoSuchFile:
      return "NO SUCH FILE";
    case FailureReason::NoSuchFolder:
      return "NO SUCH FOLDER";
    case FailureReason::NotASerialPort:
      return "NOT A SERIAL PORT";
    case FailureReason::DeviceBusy:
      return "BUSY";
    case FailureReason::InUse:
      return "IN USE BY ANOTHER PROGRAM";
    case FailureReason::NoAnswer:
      return "NO ANSWER IN TIME";
    case FailureReason::DeviceGone:
      return "DEVICE DISCONNECTED";
    case FailureReason::DiskFull:
      return "DISK FULL";
    case FailureReason::ReadOnly:
      return "READ-ONLY DISK";
    case FailureReason::OutOfPaper:
      return "OUT OF PAPER";
    case FailureReason::OffLine:
      return "OFF LINE";
    case FailureReason::DeviceFault:
      return "DEVICE FAULT";
    case FailureReason::BadName:
      return "BAD FILE NAME";
    case FailureReason::InputOutput:
      return "INPUT/OUTPUT ERROR";
    case FailureReason::Overflow:
      return "RECEIVE BUFFER FULL";
    case FailureReason::Unknown:
      break;
  }
  return {};
}

// The words for a bare failure code.
std::string codeWords(int code) {
  switch (code) {
    case failure::ArgumentOutOfRange:
      return "ARGUMENT OUT OF RANGE";
    case failure::NumericOverflow:
      return "NUMBER TOO LARGE";
    case failure::OutOfMemory:
    case failure::OutOfStringSpace:
      return "OUT OF MEMORY";
    case failure::BadFileNumber:
      return "NOT OPEN";
    case failure::FileAlreadyOpen:
      return "ALREADY OPEN";
    case failure::ReadPastEnd:
      return "FILE ENDS TOO SOON";
    case failure::TooManyFiles:
      return "TOO MANY OPEN FILES";
    case failure::DeviceUnavailable:
      return "DEVICE UNAVAILABLE";
    case failure::DiskNotReady:
      return "DISK NOT READY";
    case failure::DiskMediaError:
      return "DISK MEDIA ERROR";
    case failure::PathFileAccessError:
      return "ACCESS REFUSED";
    default:
      // The bare number is the last resort, so that a code without a case can still be told from
      // another.
      return "FAILURE " + std::to_string(code);
  }
}

std::string whyText(FailureReason reason, const FailureContextInfo& info) {
  // A holder of 0 or less means the process is not known, and the number is left out. With holder
  // 412 the text is "IN USE BY ANOTHER PROGRAM (PID 412)".
  if (reason == FailureReason::InUse && info.holder > 0)
    return reasonWords(reason) + " (PID " + std::to_string(info.holder) + ")";
  if (reason != FailureReason::Unknown) return reasonWords(reason);
  return codeWords(info.code);
}

bool isDevicePath(const std::string& device) {
  // rfind with position 0 can match only at the very start: "/dev/ttyS0" passes, "/tmp/dev/x" does
  // not.
  return device.rfind("/dev/", 0) == 0;
}

// What to do, the longest form first; each further form is shorter, for a sentence that
// does not fit otherwise (the device is never shortened while a shorter advice is left).
std::vector<std::string> adviceForms(Kind kind, FailureReason reason,
                                     const FailureContextInfo& info) {
  bool serial = kind == Kind::Serial;
  bool printer = kind == Kind::Printer;
  // The options are built from the port the settings name, so with comPort "1" the advice shows
  // "--com1".
  std::string comOption = "--com" + info.comPort;
  std::string lptOption = "--lpt" + info.printerPort;
  switch (reason) {
    case FailureReason::PermissionDenied:
      // An empty device counts as a device path, since the sentence then shows the configured
      // port. A named path outside /dev/ gets the general advice below, as joining a group is
      // advice for device nodes.
      if (serial && (info.device.empty() || isDevicePath(info.device)))
        return {"JOIN THE dialout GROUP"};
      if (printer && (info.device.empty() || isDevicePath(info.device)))
        return {"JOIN THE lp GROUP"};
      return {"CHECK THE PERMISSIONS"};
    case FailureReason::NoSuchDevice:
    case FailureReason::NotASerialPort:
      if (serial) return {"GIVE THE PORT WITH " + comOption};
      if (printer) return {"GIVE THE PRINTER WITH " + lptOption};
      return {};
    case FailureReason::DeviceBusy:
    case FailureReason::InUse:
      return {"CLOSE THE PROGRAM THAT USES IT"};
    case FailureReason::NoAnswer:
      // The one case with two forms. The second drops the option and keeps the question, for rows
      // that cannot hold both.
      if (serial && info.location == location::WakeUp)
        return {"IS IT ON, AND IS THIS ITS PORT? GIVE THE PORT WITH " + comOption,
                "IS IT ON, AND IS THIS ITS PORT?"};
      if (serial) return {"SWITCH THE PK-232 ON"};
      if (printer) return {"SWITCH THE PRINTER ON"};
      return {};
    case FailureReason::DeviceGone:
      return {"CHECK THE CABLE"};
    case FailureReason::DiskFull:
      return {"FREE SOME SPACE"};
    case FailureReason::ReadOnly:
      return {"USE A WRITABLE FOLDER"};
    case FailureReason::OutOfPaper:
      return {"LOAD PAPER"};
    case FailureReason::OffLine:
      return {"PUT IT ON LINE"};
    case FailureReason::NoSuchFolder:
      return {"CHECK THE PATH"};
    // An empty list is a normal result: failureSentence adds an empty form of its own and the
    // sentence ends after the reason.
    default:
      return {};
  }
}

// The device as shown when the platform did not name it: the port or the file the
// settings and the reception name.
std::string fallbackDevice(Kind kind, const FailureContextInfo& info) {
  switch (kind) {
    case Kind::Serial:
      return "COM" + info.comPort;
    case Kind::Printer:
      return "LPT" + info.printerPort;
    case Kind::PictureFile:
      return info.pictureFileName;
    case Kind::SettingsFile:
      return "FAXCFG.DAT";
    default:
      return {};
  }
}

// Words of `text` in rows of at most `columns` characters; nothing when a word is longer.
std::vector<std::string> wrap(const std::string& text, int columns) {
  std::vector<std::string> rows;
  std::istringstream words(text);
  std::string word;
  std::string row;
  auto width = static_cast<std::size_t>(columns);
  while (words >> word) {
    // An empty result tells failureSentence that this text cannot be laid out at word breaks, so
    // it goes on to the next form. An empty text gives the same result.
    if (word.size() > width) return {};
    if (row.empty()) {
      row = word;
    } else if (row.size() + 1 + word.size() <= width) {
      row += " " + word;
    } else {
      // The word does not fit after the row with its space, so it opens the next one. In 10
      // columns "CANNOT OPEN COM1" gives "CANNOT" (6 + 1 + 4 is 11) and then "OPEN COM1".
      rows.push_back(row);
      row = word;
    }
  }
  // The last row is still open when the words run out.
  if (!row.empty()) rows.push_back(row);
  return rows;
}

// `device` in `keep` characters and three dots where its middle was.
std::string withoutMiddle(const std::string& device, std::size_t keep) {
  // With an odd `keep` the end gets the extra character, since device names often differ there:
  // "/dev/ttyUSB0" with 7 kept becomes "/de...USB0". The result is keep + 3 long, and `keep` must
  // not exceed the device's length.
  return device.substr(0, keep / 2) + "..." + device.substr(device.size() - (keep - keep / 2));
}

// `text` cut into rows of `columns` characters.
std::vector<std::string> inRows(const std::string& text, int columns) {
  std::vector<std::string> rows;
  // Cuts anywhere, even inside a word. `columns` must be above zero, or the loop would not move
  // on.
  for (std::size_t at = 0; at < text.size(); at += static_cast<std::size_t>(columns))
    rows.push_back(text.substr(at, static_cast<std::size_t>(columns)));
  return rows;
}

}  // namespace

FailureContextInfo describeFailure(int where, const DeviceFailure& f) {
  FailureContextInfo info;
  // The ports and the picture's name keep their defaults here. Unless the caller sets them, a
  // sentence without a platform name speaks of COM1 or LPT1.
  info.location = where;
  info.code = f.code;
  info.device = f.device;
  info.reason = f.reason;
  info.holder = f.holder;
  return info;
}

// `columns` and `maxRows` must both be positive. The result then has at most `maxRows` rows, by
// words where possible and by plain cuts otherwise.
std::vector<std::string> failureSentence(const FailureContextInfo& info, bool retried, int columns,
                                         int maxRows) {
  Step step = stepOf(info.location);
  FailureReason reason = reasonOf(info);
  // These reasons arise when a port is opened, whichever step met them. A Serial step that fails
  // on one therefore says "CANNOT OPEN" in place of its own verb, such as "CANNOT SEND TO".
  bool opening = reason == FailureReason::PermissionDenied ||
                 reason == FailureReason::NoSuchDevice || reason == FailureReason::NotASerialPort ||
                 reason == FailureReason::DeviceBusy || reason == FailureReason::InUse;
  // Whatever the step, these say the device could not even be opened.
  std::string verb = step.kind == Kind::Serial && opening ? "CANNOT OPEN" : step.verb;
  std::string why = whyText(reason, info);
  // A controller that does not answer the wake-up: the sentence is the question of what
  // is wrong, the reason needs no words of its own.
  if (info.location == location::WakeUp && reason == FailureReason::NoAnswer &&
      step.kind == Kind::Serial) {
    // Clearing `why` also changes the punctuation in compose: the advice then follows the device
    // after a colon, as in "NO ANSWER FROM THE PK-232 ON COM1: IS IT ON, AND IS THIS ITS PORT?".
    verb = "NO ANSWER FROM THE PK-232 ON";
    why.clear();
  }
  std::string device = info.device.empty() ? fallbackDevice(step.kind, info) : info.device;
  std::vector<std::string> advices = adviceForms(step.kind, reason, info);
  // The empty form comes last, so the loop below runs at least once and ends with a try that has
  // no advice at all.
  advices.emplace_back();
  std::string ending = retried ? ". ESC GIVES UP" : "";

  auto compose = [&](const std::string& shownDevice, const std::string& advice) {
    // Empty parts leave out their separators too. With all parts present it gives "CANNOT OPEN
    // COM1: BUSY. CLOSE THE PROGRAM THAT USES IT. ESC GIVES UP".
    std::string text = verb;
    if (!shownDevice.empty()) text += " " + shownDevice;
    if (!why.empty()) text += ": " + why;
    if (!advice.empty()) text += (why.empty() ? ": " : ". ") + advice;
    return text + ending;
  };
  // The device is named whole, since its every part may tell it from another (a path
  // by id, a link beside others): a shorter advice, then none, give way first.
  for (const std::string& advice : advices) {
    // The ending is part of each try, so a form counts as fitting only if the way to give up fits
    // with it.
    std::vector<std::string> laid = wrap(compose(device, advice), columns);
    if (!laid.empty() && static_cast<int>(laid.size()) <= maxRows) return laid;
  }
  // A device too long for the rows: its middle gives way, the start and the end stay.
  std::string text = compose(device, {});
  auto room = static_cast<std::size_t>(columns * maxRows);
  if (text.size() > room) {
    // The 3 pays for the dots. With room for 60, a text of 91 and a device of 60, cut is 34: 26
    // characters stay, the device shows as 29, and the text is 91 - 60 + 29 = 60.
    std::size_t cut = text.size() - room + 3;
    // Cutting the middle needs a device longer than the cut, so that at least one character of it
    // remains. Otherwise the text loses its end in the next step.
    if (cut < device.size()) text = compose(withoutMiddle(device, device.size() - cut), {});
  }
  // The text can also be within `room` here, when one long word or the word breaks kept wrap from
  // fitting it. It is then cut into rows without losing anything.
  return inRows(text.substr(0, std::min(text.size(), room)), columns);
}

}  // namespace vivo
