#include <utility>

#include "console/console.h"
#include "link/controller_link.h"
#include "receive/live_controls.h"
#include "receive/picture_log.h"
#include "receive/reception.h"

namespace vivo {

namespace {

// A function key goes to the live controls; returns false when it ended the reception.
bool serveKeyboard(Receiver& receiver, Reception& reception) {
  serveLiveKeys(receiver, reception);
  return !reception.left();
}

void showStartMessage(ReceiveChoices& choices, Console& console) {
  Display& d = console.display();
  switch (choices.startMessage()) {
    case StartMessage::NewLine:
      writeAt(console, 10, 15, " WAITING FOR A NEW LINE TO BEGIN.", true);
      break;
    case StartMessage::NewPicture:
      d.write(" ", true);
      d.write("WAITING FOR A NEW PICTURE", true);
      break;
    case StartMessage::None:
      break;
  }
  choices.setStartMessage(StartMessage::None);
}

}  // namespace

void resetReceptionValues(Receiver& receiver) {
  receiver.station.lines.clear();
  receiver.station.screen.resetWidth();
  receiver.choices.resetForVisit();
}

void beginPicture(Receiver& receiver, Reception& reception) {
  Station& station = receiver.station;
  station.screen.setWidth(640);
  reception.beginPicture();
  if (!receiver.choices.targets().screen) showStartMessage(receiver.choices, station.console);
  reception.progress().pictureBegun(station.machine.display(), station.machine.clock(),
                                    reception.progressFileName());
}

namespace {

// Sends a cut line to the sinks. Returns false when a live key ended the reception.
bool deliverLine(Receiver& receiver, Reception& reception) {
  Station& station = receiver.station;
  if (!reception.deliver(station.lines.line())) return false;
  // After the line is drawn, so that the count never runs ahead of the picture.
  reception.progress().lineReceived(station.machine.display(), station.machine.clock(),
                                    reception.progressFileName());
  station.lines.clearLine();
  return true;
}

PassEnd outcomeOf(Receiver& receiver, Reception& reception, LineFramer::Outcome outcome) {
  switch (outcome) {
    case LineFramer::Outcome::PictureEnd:
      return PassEnd::PictureEnd;
    case LineFramer::Outcome::NoLine:
      return PassEnd::Continue;
    case LineFramer::Outcome::Line:
      break;
  }
  return deliverLine(receiver, reception) ? PassEnd::Continue : PassEnd::Left;
}

}  // namespace

PassEnd receivePass(Receiver& receiver, Reception& reception) {
  if (!serveKeyboard(receiver, reception)) return PassEnd::Left;
  Station& station = receiver.station;
  reception.catchUp(station.machine.clock().nowMs());
  Framing framing{station.config.lineMarker(), station.config.activeResetCodes(),
                  reception.lineLength()};
  LineBuffers& lines = station.lines;
  // A whole line still in the buffer (bytes came faster than lines went out, or while a
  // step was retried) goes out before anything more is read.
  LineFramer::Outcome waitingLine = lines.nextLine(framing);
  if (waitingLine != LineFramer::Outcome::NoLine)
    return outcomeOf(receiver, reception, waitingLine);

  SerialPort& port = station.machine.serial();
  bool waiting = false;
  station.trap.attempt(location::SerialRead, [&] { waiting = port.waiting() > 0; });
  if (!waiting) return PassEnd::Idle;
  // Only what the buffer can hold is taken; the port keeps the rest for later passes.
  std::size_t room = lines.room(framing);
  Bytes taken;
  station.trap.attempt(location::SerialRead, [&] { taken = port.take(room); });
  if (!taken.empty()) reception.progress().bytesReceived(station.machine.clock());
  lines.appendChunk(taken, framing);
  return outcomeOf(receiver, reception, lines.nextLine(framing));
}

namespace {

// The radio is tuned for the wanted slots that are due. Returns when the wait must end at
// the latest for the next tuning, in the clock's milliseconds. (The next slot in the
// progress is shown again with the progress itself, every second before a picture's
// first line.)
std::optional<std::int64_t> serveSchedule(Receiver& receiver, Reception& reception) {
  if (!receiver.follower) return std::nullopt;
  Clock& clock = receiver.station.machine.clock();
  std::int64_t utc = clock.utcMs();
  receiver.follower->act(utc, reception.progress().lines() > 0);
  std::optional<std::int64_t> wakeUtc = receiver.follower->nextWakeUtcMs();
  if (!wakeUtc) return std::nullopt;
  return clock.nowMs() + std::max<std::int64_t>(*wakeUtc - utc, 0);
}

}  // namespace

void awaitInput(Receiver& receiver, Reception& reception) {
  Station& station = receiver.station;
  std::optional<std::int64_t> deadline = serveSchedule(receiver, reception);
  const Bytes& reset = station.config.activeResetCodes();
  Framing framing{station.config.lineMarker(), reset, reception.lineLength()};
  // Nothing can happen until a line may be whole, the reset codes may have come, or the
  // first bytes of a new line have waited a moment; a key wakes the wait too. The line
  // after it will be a whole line long, which lets the port plan its sleep past this one.
  int latency = station.lines.buffer().empty() ? FirstBytesLatencyMs : 0;
  station.machine.serial().setWakeHint(station.lines.bytesToNextLine(framing), reset, latency,
                                       reception.lineLength());
  // A destination that holds lines back (a slow or failing printer) wakes the wait when
  // it wants to try again; the schedule when the radio is due to be tuned. Before a
  // picture's first line the progress counts the time nothing has come, a second at a
  // time; the wait ends for the next second then.
  Machine& machine = station.machine;
  std::optional<std::int64_t> until = reception.catchUp(machine.clock().nowMs());
  if (deadline && (!until || *deadline < *until)) until = deadline;
  int most = reception.progress().beforeWait(machine.display(), machine.clock(),
                                             reception.progressFileName());
  station.trap.attempt(location::SerialRead, [&] {
    if (until || most < 0) {
      if (until && most >= 0) until = std::min(*until, machine.clock().nowMs() + most);
      machine.waitForInput(until);
    } else {
      machine.waitForInputAtMost(most);
    }
  });
}

bool endPicture(Receiver& receiver, Reception& reception) {
  reception.endPicture(PictureEnding::Complete);
  if (receiver.choices.targets().disk && receiver.choices.autoLog()) {
    reception.progress().movingOn(receiver.names.fileName());
    nextPictureName(receiver.names, receiver.station.machine.files(), receiver.station.trap);
    return true;
  }
  endReception(receiver, reception);
  return false;
}

void endReception(Receiver& receiver, Reception& reception) {
  reception.end();
  receiver.link.close();
}

namespace {

Next receiveUntilTheEnd(Receiver& receiver, Reception& reception) {
  for (;;) {
    beginPicture(receiver, reception);
    for (bool picture = true; picture;) {
      switch (receivePass(receiver, reception)) {
        case PassEnd::Idle:
          // Nothing came: sleep until a key or serial bytes do, rather than spin.
          awaitInput(receiver, reception);
          break;
        case PassEnd::Continue:
          break;
        case PassEnd::PictureEnd:
          picture = false;
          break;
        case PassEnd::Left:
          return Next::MainMenu;
      }
    }
    if (!endPicture(receiver, reception)) return Next::MainMenu;
  }
}

}  // namespace

Next receivePictures(Receiver& receiver) {
  Reception reception(receiver);
  receiver.station.lines.startReception();
  try {
    Next next = receiveUntilTheEnd(receiver, reception);
    reception.end();
    receiver.summary = reception.summary();
    return next;
  } catch (const AbandonStep&) {
    reception.givenUpAt(receiver.station.trap.lastFailureLocation());
    receiver.summary = reception.summary();
    throw;
  }
}

}  // namespace vivo
