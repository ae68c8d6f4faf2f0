/*
 * Makes the Epson code set for a printer type and moves printer codes between settings records and
 * settings files. The lengths inside the graphics codes come from the line-geometry rule, so codes
 * and record agree when both use one printer type. Reading and writing split the path for
 * PosixFiles, which works in one directory, and turn a DeviceFailure into a std::runtime_error
 * that names the path.
 */
#include "sim/printer_codes.h"

#include <stdexcept>

#include "platform/posix/posix_files.h"
#include "settings/line_geometry.h"

namespace vivo::sim {

int dotsPerLineFor(float prtype, int graphics) {
  LineGeometry geometry;
  if (!computeLineGeometry(prtype, static_cast<float>(graphics), geometry)) return 0;
  return static_cast<int>(geometry.dotsPerLine);
}

PrinterCodes epsonCodes(float prtype) {
  PrinterCodes codes;
  codes.newline = "\r\n";
  codes.reset = "\x1b@";
  for (int mode = 0; mode <= 6; ++mode) {
    int n = dotsPerLineFor(prtype, mode);
    // The mode's entry stays empty.
    if (n <= 0) continue;
    // The mode goes in as a raw byte: mode 4 adds the byte 4, not the digit '4'.
    Bytes code = mode == 0 ? Bytes("\x1bK") : Bytes("\x1b*") + static_cast<char>(mode);
    // Low byte first: a line of 1560 dots gives 24, then 6, since 24 + 6 * 256 = 1560.
    code += static_cast<char>(n % 256);
    code += static_cast<char>(n / 256);
    codes.graphics[static_cast<std::size_t>(mode)] = code;
  }
  return codes;
}

PrinterCodes codesOf(const Settings& settings) {
  return {settings.newlineCodes, settings.resetCodes, settings.graphicsCodes};
}

namespace {

// Splits a path into the directory PosixFiles works in and the file name.
std::pair<std::string, std::string> splitPath(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return {".", path};
  // "a/b.dat" gives "a" and "b.dat". For "/b.dat" the part before the slash is empty, so the root
  // is named outright.
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

Settings readSettingsFile(const std::string& path) {
  auto [directory, name] = splitPath(path);
  try {
    PosixFiles files(directory);
    std::unique_ptr<InputFile> file = files.openRead(name);
    ReadableData data(*file);
    Settings settings = readSettingsBlock(data);
    file->close();
    return settings;
  } catch (const DeviceFailure& failure) {
    throw std::runtime_error("cannot read the settings file " + path + " (" + failure.what() + ")");
  }
}

Settings simulatorSettings() {
  Settings settings;
  PrinterCodes codes = epsonCodes(settings.prtype());
  settings.newlineCodes = codes.newline;
  settings.resetCodes = codes.reset;
  settings.graphicsCodes = codes.graphics;
  return settings;
}

void writeSettingsFile(const std::string& path, const Settings& settings) {
  auto [directory, name] = splitPath(path);
  try {
    PosixFiles files(directory);
    std::unique_ptr<OutputFile> file = files.create(name);
    writeSettingsBlock(*file, settings);
    // Closed inside the try, so that a DeviceFailure raised while finishing the file is reported
    // with the path too.
    file->close();
  } catch (const DeviceFailure& failure) {
    throw std::runtime_error("cannot write the settings file " + path + " (" + failure.what() +
                             ")");
  }
}

bool writeSimulatorSettingsIfMissing(const std::string& directory) {
  PosixFiles files(directory);
  try {
    if (files.length(SettingsFileName)) return false;
  } catch (const DeviceFailure& failure) {
    throw std::runtime_error("cannot look for " + std::string(SettingsFileName) + " in " +
                             directory + " (" + failure.what() + ")");
  }
  writeSettingsFile(directory + "/" + SettingsFileName, simulatorSettings());
  return true;
}

}  // namespace vivo::sim
