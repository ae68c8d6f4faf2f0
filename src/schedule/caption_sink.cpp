/*
 * Keeps a record of the picture coming in and makes the sidecar and the description from it. A new
 * picture clears the record, the first line fixes its start, frequency and slot, and each line
 * moves its end on. The record stays after the sidecar is written, so the description can still be
 * asked for then.
 */
#include "schedule/caption_sink.h"

#include "base/whole_files.h"
#include "failures/failure_locations.h"

namespace vivo {

CaptionSink::CaptionSink(const OnTheAir& air, Clock& clock, Files& files, ErrorTrap& trap,
                         std::function<std::string()> pictureFile)
    : air_(air), clock_(clock), files_(files), trap_(trap), pictureFile_(std::move(pictureFile)) {}

void CaptionSink::pictureBegins() {
  record_ = PictureRecord{};
}

void CaptionSink::take(const Bytes&) {
  UtcSeconds now = clock_.utcMs() / 1000;
  // Matched once only: a radio tuned elsewhere during the picture changes neither its slot nor its
  // frequency.
  if (record_.lines == 0) {
    record_.start = now;
    record_.frequency = air_.tuned;
    record_.slot = matchPicture(air_.stations(), now, air_.tuned);
  }
  record_.end = now;
  ++record_.lines;
}

void CaptionSink::pictureEnds(PictureEnding ending) {
  record_.complete = ending == PictureEnding::Complete;
  record_.pictureFile = pictureFile_();
  if (record_.lines == 0 || record_.pictureFile.empty()) return;
  std::string json = sidecarJson(record_);
  std::string name = sidecarNameFor(record_.pictureFile);
  // Like the PNG beside the picture: reported once, never retried, never in the way of
  // the reception.
  bool tried = false;
  trap_.attempt(
      location::BesideWrite,
      [&] {
        if (tried) return;
        // Set before the write, since a write that throws would otherwise leave it false and a
        // repeat would write again.
        tried = true;
        writeFileReplacing(files_, name, json);
      },
      Next::MainMenu);
}

std::string CaptionSink::description() const {
  // Without a matched slot there is no station to describe, so the caption stands alone.
  if (record_.lines == 0 || !record_.slot) return caption();
  const Occurrence& o = *record_.slot;
  std::string text = caption() + ". " + o.station->call;
  if (!o.station->place.empty()) text += ", " + o.station->place;
  text += ", slot " + hhmm(o.slot->startMinute) + " UTC of " + isoUtc(o.start).substr(0, 10);
  if (record_.frequency) text += ", " + khz(*record_.frequency) + " kHz";
  if (o.slot->area) {
    const Area& area = o.station->areas[*o.slot->area];
    text += ", area " + area.id;
    if (area.bounds)
      text += " (" + area.bounds->lat1 + "-" + area.bounds->lat2 + ", " + area.bounds->lon1 + "-" +
              area.bounds->lon2 + ")";
  }
  return text + ".";
}

}  // namespace vivo
