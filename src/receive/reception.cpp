/*
 * Sends each received line to the chosen destinations, held as a list of sinks that is built once
 * per reception and called in that order. The receive loop opens a picture, delivers its lines and
 * closes it, possibly several times, and then ends the reception. Along the way the result of the
 * last picture worth reporting is kept, and the closing message is made from it. A live key can
 * end the reception from inside a delivery, so delivery checks for that after each sink.
 */
#include "receive/reception.h"

#include "console/console.h"
#include "pictures/export_saved.h"
#include "pictures/png_export.h"
#include "printer/reception_printer.h"
#include "receive/live_controls.h"
#include "screen/screen_sink.h"

namespace vivo {

namespace {

// The screen of a reception: the graphics screen with the live-key legend when a picture
// begins, and before each line is drawn the keyboard is served once more, so that a key
// typed while lines stream in is seen once a line.
class LiveScreenSink : public LineSink {
 public:
  LiveScreenSink(Receiver& receiver, Reception& reception)
      : receiver_(receiver), reception_(reception) {}
  void pictureBegins() override {
    Display& d = receiver_.station.machine.display();
    d.setMode(ScreenMode::Graphics640);
    d.clear();
    const Configuration& config = receiver_.station.config;
    d.beginPicture(static_cast<int>(config.dotsPerLine()),
                   graphicsDotAspect(config.settings().graphics()));
    // Written after the clear, which would otherwise wipe the legend.
    statusBar(receiver_.station.console, receiver_.station.console.liveKeyLegend());
  }
  void take(const Bytes& line) override {
    Station& station = receiver_.station;
    serveLiveKeys(receiver_, reception_);
    // F10 has by now closed the sinks and put the display back in text mode, so drawing this line
    // would spoil the text screen.
    if (reception_.left()) return;
    ScreenSink(station.screen, station.machine.display(), station.config.dotsPerLine()).take(line);
  }

 private:
  Receiver& receiver_;
  Reception& reception_;
};

}  // namespace

// The sinks own the objects; caption_, pictureFile_ and png_ only point into them. Several
// callbacks capture `this`, so a Reception must stay at one address while its sinks live.
Reception::Reception(Receiver& receiver)
    : air_(receiver.air),
      clock_(receiver.station.machine.clock()),
      lineLength_(receiver.station.config.lineLength()) {
  Station& station = receiver.station;
  const OutputTargets& targets = receiver.choices.targets();
  // First, so that the picture is named from its first line on.
  if (air_ && air_->naming()) {
    // The file name stays empty until the picture file has a line.
    auto caption =
        std::make_unique<CaptionSink>(*air_, clock_, station.machine.files(), station.trap, [this] {
          return pictureFile_ && pictureFile_->lines() > 0 ? pictureFile_->fileName()
                                                           : std::string();
        });
    caption_ = caption.get();
    sinks_.push_back(std::move(caption));
    progress_.setNote([this] { return scheduleNote(); });
  }
  if (targets.disk) {
    // The name is looked up through a reference to the receiver's names, not copied here, because
    // automatic logging changes it between pictures.
    auto file =
        std::make_unique<PictureWriter>(station.channels, station.trap, station.config,
                                        [&names = receiver.names] { return names.fileName(); });
    pictureFile_ = file.get();
    sinks_.push_back(std::move(file));
  }
  if (targets.printer)
    sinks_.push_back(std::make_unique<ReceptionPrinter>(
        station.machine.printer(), station.channels, station.trap, station.config,
        station.machine.files(), station.machine.clock(), [this] {
          return (pictureFile_ ? pictureFile_->fileName() : std::string("LPT")) + ".printing";
        }));
  if (targets.screen) sinks_.push_back(std::make_unique<LiveScreenSink>(receiver, *this));
  // Needs the disk destination, since the PNG sink works from the picture writer, and comes after
  // it in the list.
  if (pictureFile_ && receiver.choices.pngBesidePictures()) {
    auto png = std::make_unique<PngBesideSink>(
        station.machine.files(), station.trap, station.config.activeResetCodes(), *pictureFile_,
        station.pngAsReceived, [this] {
          return caption_ ? PngCaption{caption_->caption(), caption_->description()} : PngCaption{};
        });
    png_ = png.get();
    sinks_.push_back(std::move(png));
  }
}

// Uses caption_ and air_ unchecked: it is installed as the progress note only where both are set.
std::string Reception::scheduleNote() const {
  std::string about = caption_->caption();
  if (about.empty()) {
    UtcSeconds now = clock_.utcMs() / 1000;
    if (auto next = nextOccurrence(air_->stations(), now)) about = nextSlotLine(*next, now, 200);
  }
  return about;
}

void Reception::beginPicture() {
  pictureOpen_ = true;
  for (auto& sink : sinks_) sink->pictureBegins();
}

bool Reception::deliver(const Bytes& line) {
  for (auto& sink : sinks_) {
    // The screen sink may serve F10 here. Disk and printer come before it and already have this
    // line; the sinks after it do not get it.
    sink->take(line);
    if (left_) return false;
  }
  return true;
}

std::optional<std::int64_t> Reception::catchUp(std::int64_t nowMs) {
  std::optional<std::int64_t> next;
  // Every sink gets its turn, and the earliest time wins: answers of 5000, none and 3000 give
  // 3000.
  for (auto& sink : sinks_)
    if (auto at = sink->catchUp(nowMs); at && (!next || *at < *next)) next = at;
  return next;
}

bool Reception::giveUpFailing() {
  bool any = false;
  // The call stands left of `||` so that a sink is still asked after an earlier one has said yes.
  for (auto& sink : sinks_) any = sink->giveUpFailing() || any;
  return any;
}

void Reception::endPicture(PictureEnding ending) {
  if (!pictureOpen_) return;
  // Cleared before the sinks run, so a further call for the same picture does nothing.
  pictureOpen_ = false;
  for (auto& sink : sinks_) sink->pictureEnds(ending);
  keep(ending);
}

void Reception::keep(PictureEnding ending) {
  long lines = progress_.lines();
  // A picture that got no line leaves nothing: the one before it is what was kept.
  if (lines == 0 && kept_) return;
  // The line count and file name are still those of the closed picture, as the loop moves on to
  // the next name only afterwards.
  kept_ = Kept{progressFileName(), lines, ending, png_ && png_->written()};
}

// Records the result without calling the sinks.
void Reception::givenUpAt(int failureLocation) {
  if (pictureOpen_) keep(PictureEnding::CutShort);
  pictureOpen_ = false;
  if (failureLocation == location::SerialRead)
    whyCut_ = "the controller stopped answering";
  else if (failureLocation == location::PictureCreate ||
           failureLocation == location::PictureWrite || failureLocation == location::PictureClose)
    whyCut_ = "the picture file could not be written";
  else if (failureLocation == location::PrinterOpen || failureLocation == location::PrinterWrite ||
           failureLocation == location::PrinterClose)
    whyCut_ = "the printer failed";
  else
    whyCut_ = "a step failed";
}

std::string Reception::summary() const {
  if (!kept_) return {};
  const Kept& k = *kept_;
  std::string why = whyCut_.empty() ? "" : ": " + whyCut_;
  if (k.lines == 0) return "VIVOGRAPH - no picture came" + why;
  std::string lines = std::to_string(k.lines) + (k.lines == 1 ? " line" : " lines");
  std::string what = k.file.empty() ? "picture received" : k.file + " saved";
  if (k.ending == PictureEnding::CutShort)
    return "VIVOGRAPH - " + what + ": cut short after " + lines + why;
  std::string text = "VIVOGRAPH - " + what + ": " + lines + ", complete";
  if (k.png) text += "; " + pngNameFor(k.file) + " written";
  return text;
}

void Reception::end() {
  if (ended_) return;
  // Marks only a picture still open as cut short; one that ended normally keeps its result. F10
  // gets here before the loop's own call, which then returns at once.
  endPicture(PictureEnding::CutShort);
  ended_ = true;
  for (auto& sink : sinks_) sink->receptionEnds();
}

}  // namespace vivo
