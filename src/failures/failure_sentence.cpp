#include "failures/failure_sentence.h"

#include <sstream>

#include "failures/failure_locations.h"

namespace vivo {

namespace {

enum class Kind { Serial, Printer, PictureFile, SettingsFile, SavedPicture, Other };

struct Step {
  Kind kind;
  const char* verb;
};

struct StepEntry {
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
  return {Kind::Other, "FAILED"};
}

// The reason a bare code stands for, where the platform gave none.
FailureReason reasonOf(const FailureContextInfo& info) {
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
    case failure::DeviceTimeout:
      return FailureReason::NoAnswer;
    default:
      return FailureReason::Unknown;
  }
}

// The words for a reason the platform gave; empty for Unknown.
std::string reasonWords(FailureReason reason) {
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
      return "FAILURE " + std::to_string(code);
  }
}

std::string whyText(FailureReason reason, int code) {
  if (reason != FailureReason::Unknown) return reasonWords(reason);
  return codeWords(code);
}

bool isDevicePath(const std::string& device) {
  return device.rfind("/dev/", 0) == 0;
}

std::string adviceText(Kind kind, FailureReason reason, const FailureContextInfo& info) {
  bool serial = kind == Kind::Serial;
  bool printer = kind == Kind::Printer;
  std::string comOption = "--com" + info.comPort;
  std::string lptOption = "--lpt" + info.printerPort;
  switch (reason) {
    case FailureReason::PermissionDenied:
      if (serial && (info.device.empty() || isDevicePath(info.device)))
        return "JOIN THE dialout GROUP";
      if (printer && (info.device.empty() || isDevicePath(info.device))) return "JOIN THE lp GROUP";
      return "CHECK THE PERMISSIONS";
    case FailureReason::NoSuchDevice:
    case FailureReason::NotASerialPort:
      if (serial) return "GIVE THE PORT WITH " + comOption;
      if (printer) return "GIVE THE PRINTER WITH " + lptOption;
      return {};
    case FailureReason::DeviceBusy:
      return "CLOSE THE PROGRAM THAT USES IT";
    case FailureReason::NoAnswer:
      if (serial) return "SWITCH THE PK-232 ON";
      if (printer) return "SWITCH THE PRINTER ON";
      return {};
    case FailureReason::DeviceGone:
      return "CHECK THE CABLE";
    case FailureReason::DiskFull:
      return "FREE SOME SPACE";
    case FailureReason::ReadOnly:
      return "USE A WRITABLE FOLDER";
    case FailureReason::OutOfPaper:
      return "LOAD PAPER";
    case FailureReason::OffLine:
      return "PUT IT ON LINE";
    case FailureReason::NoSuchFolder:
      return "CHECK THE PATH";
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
    if (word.size() > width) return {};
    if (row.empty()) {
      row = word;
    } else if (row.size() + 1 + word.size() <= width) {
      row += " " + word;
    } else {
      rows.push_back(row);
      row = word;
    }
  }
  if (!row.empty()) rows.push_back(row);
  return rows;
}

}  // namespace

FailureContextInfo describeFailure(int where, const DeviceFailure& f) {
  FailureContextInfo info;
  info.location = where;
  info.code = f.code;
  info.device = f.device;
  info.reason = f.reason;
  return info;
}

std::vector<std::string> failureSentence(const FailureContextInfo& info, bool retried, int columns,
                                         int maxRows) {
  Step step = stepOf(info.location);
  FailureReason reason = reasonOf(info);
  bool opening = reason == FailureReason::PermissionDenied ||
                 reason == FailureReason::NoSuchDevice || reason == FailureReason::NotASerialPort ||
                 reason == FailureReason::DeviceBusy;
  // Whatever the step, these say the device could not even be opened.
  std::string verb = step.kind == Kind::Serial && opening ? "CANNOT OPEN" : step.verb;
  std::string device = info.device.empty() ? fallbackDevice(step.kind, info) : info.device;
  std::string why = whyText(reason, info.code);
  std::string advice = adviceText(step.kind, reason, info);
  std::string ending = retried ? ". ESC GIVES UP" : "";

  auto compose = [&](const std::string& shownDevice, bool withAdvice) {
    std::string text = verb;
    if (!shownDevice.empty()) text += " " + shownDevice;
    text += ": " + why;
    if (withAdvice && !advice.empty()) text += ". " + advice;
    return text + ending;
  };
  // A long path keeps its end, which tells one device from another; the advice goes
  // only when even a short path leaves no room for it.
  std::vector<std::string> candidates;
  for (bool withAdvice : {true, false}) {
    candidates.push_back(compose(device, withAdvice));
    for (std::size_t keep = device.size(); keep-- > 8;)
      candidates.push_back(compose("..." + device.substr(device.size() - keep), withAdvice));
  }
  for (const std::string& text : candidates) {
    std::vector<std::string> rows = wrap(text, columns);
    if (!rows.empty() && static_cast<int>(rows.size()) <= maxRows) return rows;
  }
  // No layout fits: the end of the sentence, which says what to press, stays.
  std::string last = candidates.back();
  auto room = static_cast<std::size_t>(columns * maxRows);
  if (last.size() > room) last = last.substr(last.size() - room);
  std::vector<std::string> rows;
  for (std::size_t at = 0; at < last.size(); at += static_cast<std::size_t>(columns))
    rows.push_back(last.substr(at, static_cast<std::size_t>(columns)));
  return rows;
}

}  // namespace vivo
