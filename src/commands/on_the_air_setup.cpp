/*
 * Turns the launcher's schedule options into the data and radio of a run. The steps build on each
 * other: the schedule is loaded first, the stations are checked against it, the wanted charts are
 * parsed with it, and the radio comes last because it needs those charts. Bad entries are only
 * reported, while a reason to stop returns at once with `error` set and neither `air` nor `rig`
 * filled in.
 */
#include "commands/on_the_air_setup.h"

#include <algorithm>

#include "platform/posix/hamlib_rig.h"
#include "schedule/schedule_file.h"

namespace vivo {

namespace {

void tellErrors(const std::vector<ScheduleError>& errors, const CommandOutput& output) {
  for (const ScheduleError& e : errors) output.err("vivograph: " + e.text() + "\n");
}

}  // namespace

OnTheAirSetUp setUpOnTheAir(const LauncherOptions& options, Files& files,
                            const std::string& installedSchedule, const CommandOutput& output) {
  OnTheAirSetUp result;
  // Without these options no schedule is read, so a faulty one cannot stop a plain start.
  if (options.stations.empty() && options.rig.empty() && !options.followFile) return result;
  LoadedSchedule loaded = loadSchedule(files, options.scheduleFile, installedSchedule);
  if (!loaded.ok()) {
    result.error = loaded.failure;
    return result;
  }
  tellErrors(loaded.read.errors, output);
  auto air = std::make_unique<OnTheAir>();
  // Only the schedule is moved out; `loaded.file` is still needed for the messages below.
  air->schedule = std::move(loaded.read.schedule);
  for (const std::string& call : options.stations) {
    if (!air->schedule.station(call)) {
      result.error = "no station " + call + " in " + loaded.file;
      return result;
    }
    air->calls.push_back(call);
  }
  // The schedule's own list is the default. A follow file replaces it as a whole and is not added
  // to it.
  air->follow = air->schedule.follow;
  if (options.followFile) {
    std::vector<ScheduleError> errors;
    try {
      air->follow = parseFollow(readWholeFile(files, *options.followFile), *options.followFile,
                                air->schedule, errors);
    } catch (const DeviceFailure&) {
      result.error = "cannot read the wanted charts " + *options.followFile;
      return result;
    }
    tellErrors(errors, output);
  }
  if (!options.rig.empty()) {
    if (air->follow.empty()) {
      result.error =
          "'--rig' needs wanted charts: --follow FILE or a [[follow]] list in " + loaded.file;
      return result;
    }
    result.rig = std::make_unique<HamlibRig>(*readRigChoice(options.rig));
    // `air` gets a plain pointer while `result.rig` keeps ownership, so the radio must live as
    // long as `air` uses it.
    air->rig = result.rig.get();
    // The followed stations' pictures are named too.
    for (const Wanted& w : air->follow)
      if (std::find(air->calls.begin(), air->calls.end(), w.call) == air->calls.end())
        air->calls.push_back(w.call);
  }
  result.air = std::move(air);
  return result;
}

}  // namespace vivo
