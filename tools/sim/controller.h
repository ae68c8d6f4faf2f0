#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "sim/pictures.h"
#include "sim/printer_codes.h"

namespace vivo::sim {

// Time in microseconds on a steady clock. The engine never reads a clock: every call
// that depends on time is given it, so tests run without waiting.
using Micros = std::int64_t;
inline constexpr Micros Never = std::numeric_limits<Micros>::max();

struct ControllerConfig {
  // Printer codes taken from a settings file; without them the Epson set for the
  // controller's PRTYPE is used.
  std::optional<PrinterCodes> codes;
  // The speed of the line in bytes a second (120 is 1200 baud with 8N1), which is also
  // the pace at which the station's picture lines come.
  double bytesPerSecond = 120;
  // Silence between two pictures, and before the first one when fax reception starts
  // without LOCK.
  double gapSeconds = 5;
  // The station sends this many pictures and then no more; 0 for no end.
  int pictureLimit = 0;
  // The line of the picture in progress at which LOCK joins it; -1 for its middle.
  int lockLine = -1;
  // The share of picture bytes (markers, graphics bytes, reset codes) lost on the way.
  double lostByteRate = 0;
  std::uint64_t seed = 1;
  // Starts in command mode, as a controller that has been woken already.
  bool awake = false;
  // Sends nothing at all, as a controller that is switched off or a port with nothing
  // on it: what the program sends is still taken (and logged).
  bool silent = false;
};

// What the controller has been told: its parameters and its fax state.
struct ControllerState {
  float prtype = 2;
  float fspeed = 2;
  float aspect = 2;
  float graphics = 4;
  float justify = 0;
  bool echo = true;
  bool fulldup = false;
  bool wideshft = false;
  bool prcon = false;
  bool prfax = false;
  bool prout = false;
  bool vhf = false;
  bool leftrite = false;
  bool faxneg = false;
  bool faxMode = false;    // FAX given
  bool lock = false;       // LOCK given since the last FAX
  bool receiving = false;  // TRANS has started fax reception
};

struct ControllerStats {
  std::int64_t bytesSent = 0;         // every byte handed to the line
  std::int64_t pictureBytesLost = 0;  // picture bytes dropped by the lost-byte rate
  std::int64_t linesSent = 0;         // picture lines sent to their end
  // Picture lines (or reset codes) the station sent while the controller passed nothing
  // on: in command mode, or with nobody on the line. A line cut short counts here too.
  std::int64_t itemsUnsent = 0;
  int picturesBegun = 0;  // pictures of which something was sent
  int picturesEnded = 0;  // pictures whose reset codes were sent
};

// The controller as the program sees it on the serial line: asleep until "*", then a
// command interpreter that echoes and answers, and after TRANS a printer stream of fax
// pictures from a station that keeps its own time.
//
// The station's pictures follow one another on the air at the pace of the line: each
// picture line takes as long as its bytes take at `bytesPerSecond`; one line time after
// the last line the reset codes follow (the station's stop signal), then the gap. While
// the controller is in command mode the station goes on, and sending resumes with the
// first line that begins after TRANS.
class Controller {
 public:
  enum class Mode { Asleep, Command, Transparent };

  Controller(ControllerConfig config, PictureBook pictures);

  // Bytes that the program sent, arriving at `now`.
  void receive(std::string_view bytes, Micros now);
  // The earliest time at which the controller has a byte to send, or Never when it has
  // nothing to send until it receives something.
  Micros readyAt();
  // The next byte; `at`, the time it goes on the line, is readyAt() or later.
  char takeByte(Micros at);
  // Nobody listened until `now`: answers not yet sent are lost, and a picture being
  // sent resumes with the first line that begins at `now` or later.
  void skipTo(Micros now);

  Mode mode() const { return mode_; }
  const ControllerState& state() const { return state_; }
  const ControllerStats& stats() const { return stats_; }
  // The line geometry and codes the controller sends with now; dotsPerLine is 0 when
  // the printer type cannot print the graphics mode.
  int dotsPerLine() const;
  Bytes lineMarker() const;
  Bytes resetCodes() const;
  // The picture line the station is on (or next begins), for messages and tests.
  int stationPicture() const { return cursor_.station; }
  int stationLine() const { return cursor_.line; }

  // Called with every command line received (as typed, control bytes written as \xNN),
  // with "*" for the wake-up and "^C^C^C" for the switch to command mode.
  std::function<void(Micros, const std::string&)> onCommand;
  // Called with news about the pictures: begun, ended, missed.
  std::function<void(Micros, const std::string&)> onNote;

  static constexpr const char* SignOn =
      "\r\nPK-232 controller simulator (VIVOGRAPH)\r\nFax pictures as printer graphics\r\n";

 private:
  // Where the station is: a line of a picture, or its reset codes (line == lines).
  struct Cursor {
    int station = 0;
    int line = 0;
    int lines = 0;
    double start = 0;  // when this item begins on the air
    bool done = true;  // the station has sent its last picture
  };

  void handleByte(char c, Micros now);
  void enterCommandMode(Micros now);
  void execute(const std::string& line, Micros now);
  void queue(std::string_view text, Micros now);
  void newLine(Micros now);
  void prompt(Micros now);
  void answer(const std::string& text, Micros now);
  void note(Micros now, const std::string& text);

  void startReception(Micros now);
  void skipItemsBefore(Micros now);
  void stopSending();
  bool beginStation(int station, double start);
  void advance();
  bool buildItem();
  double lineMicros() const;
  double resetMicros() const;
  double stopDelayMicros() const;
  bool loseByte();

  ControllerConfig config_;
  PictureBook pictures_;
  ControllerState state_;
  ControllerStats stats_;
  Mode mode_;

  std::string commandLine_;
  int controlCs_ = 0;

  Bytes text_;
  std::size_t textPos_ = 0;
  Micros textSince_ = 0;
  bool atLineStart_ = true;

  Cursor cursor_;
  int nextStation_ = 0;
  int lastBegun_ = -1;
  Bytes item_;
  std::size_t itemPos_ = 0;
  bool itemBuilt_ = false;
  bool unusableNoted_ = false;
  std::mt19937_64 rng_;
  Micros lastTime_ = 0;
};

// Escapes control bytes and bytes above 126 as \xNN, for the command log.
std::string printable(std::string_view bytes);

}  // namespace vivo::sim
