/*
 * Turns the command's arguments into station names, a number of hours and an optional file, loads
 * the schedule and prints a line for each slot found in that time. The arguments are judged before
 * the schedule is loaded, and the station names before the table starts, so a refused command
 * writes nothing to `out`. The first fault in the arguments comes back as text in the error field,
 * and the small text helpers make the table's columns.
 */
#include "commands/schedule_command.h"

#include <optional>

#include "schedule/schedule_file.h"
#include "schedule/schedule_match.h"
#include "schedule/schedule_time.h"

namespace vivo {

namespace {

struct ScheduleArguments {
  std::vector<std::string> calls;
  int hours = 6;
  std::optional<std::string> file;
  std::string error;
};

enum class Taken { NotThis, Value, Missing };

// Takes the value of "--name VALUE" or "--name=VALUE" when `args[i]` is that option.
Taken takeValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name,
                std::string& value) {
  // This refers to the element itself, so it still names the option after `i` moves on to the
  // value.
  const std::string& arg = args[i];
  if (arg.rfind(name + "=", 0) == 0)
    value = arg.substr(name.size() + 1);
  else if (arg == name && i + 1 < args.size())
    value = args[++i];
  else if (arg != name)
    return Taken::NotThis;
  // An option at the end of the line leaves `value` as the caller passed it, so it must come in
  // empty to be reported as missing, just as "--name=" is.
  return value.empty() ? Taken::Missing : Taken::Value;
}

void addCalls(const std::string& value, std::vector<std::string>& calls) {
  std::size_t from = 0;
  for (std::size_t comma; (comma = value.find(',', from)) != std::string::npos; from = comma + 1)
    calls.push_back(value.substr(from, comma - from));
  // What follows the last comma, or the whole value when it has none: "A,B" adds A in the loop and
  // B here.
  calls.push_back(value.substr(from));
}

std::string readHours(const std::string& value, int& hours) {
  // At most three digits keeps std::stoi in range; an empty value would pass this test and make it
  // throw, but takeValue has already turned that away.
  bool digits = value.size() <= 3 && value.find_first_not_of("0123456789") == std::string::npos;
  // Text that is no number becomes 0, which the range check below refuses: "12h" fails the same
  // way as "0".
  hours = digits ? std::stoi(value) : 0;
  if (hours >= 1 && hours <= 168) return {};
  return "option '--hours' takes a whole number of hours from 1 to 168, not '" + value + "'";
}

ScheduleArguments readArguments(const std::vector<std::string>& args) {
  ScheduleArguments result;
  // Stops at the first error, so a later argument cannot replace its message.
  for (std::size_t i = 0; i < args.size() && result.error.empty(); ++i) {
    std::string value;
    Taken taken = Taken::NotThis;
    std::string name;
    for (const char* option : {"--station", "--hours", "--schedule"}) {
      name = option;
      taken = takeValue(args, i, name, value);
      if (taken != Taken::NotThis) break;
    }
    // `name` is the option that matched; when none did, `i` has not moved and args[i] is still the
    // argument to complain about. Repeated --station options add up, while the last --hours or
    // --schedule wins.
    if (taken == Taken::Missing)
      result.error = "option '" + name + "' needs a value";
    else if (taken == Taken::NotThis)
      result.error = (args[i].rfind("-", 0) == 0 ? "unknown option '" : "unexpected argument '") +
                     args[i] + "'";
    else if (name == "--station")
      addCalls(value, result.calls);
    else if (name == "--hours")
      result.error = readHours(value, result.hours);
    else
      result.file = value;
  }
  return result;
}

std::string twoDigits(std::int64_t n) {
  // Holds for 0 to 99 only: 7 gives "07".
  return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10);
}

std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// "Mon 22:25": the local weekday and time of a moment.
std::string localTime(UtcSeconds t, int offsetSeconds) {
  static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  UtcSeconds local = t + offsetSeconds;
  std::int64_t day = dayOf(local);
  // Seconds since local midnight: 80700 is 80700 / 3600 = 22 hours and 1345 % 60 = 25 minutes,
  // "22:25".
  std::int64_t second = local - day * 86400;
  return std::string(days[weekdayOfDay(day)]) + " " + twoDigits(second / 3600) + ":" +
         twoDigits(second / 60 % 60);
}

std::string slotLine(const Occurrence& o, UtcSeconds now, const ScheduleCommandClock& clock) {
  std::string text = caption(o);
  // The call gets a column of its own, so it and the six characters after it are cut from the
  // caption; substr throws if the caption is shorter than that.
  std::string contents = text.substr(o.station->call.size() + 6);
  // The zone is asked for at the slot's start, not at `now`, so a slot beyond a clock change shows
  // the right local time.
  return hhmm(o.slot->startMinute) + "Z  " +
         padded(localTime(o.start, clock.localZone(o.start).first), 11) +
         padded(o.station->call, 7) + padded("in " + timeUntil(now, o.start), 14) + contents +
         "  (" + khzList(o.slot->frequencies) + " kHz)\n";
}

}  // namespace

int scheduleCommand(const std::vector<std::string>& arguments, Files& files,
                    const ScheduleCommandClock& clock, const std::string& installedSchedule,
                    const CommandOutput& output) {
  ScheduleArguments args = readArguments(arguments);
  if (!args.error.empty()) {
    output.err("vivograph schedule: " + args.error +
               "\nUsage: vivograph schedule [--station CALL]... [--hours N] [--schedule FILE]\n");
    return exit_status::Usage;
  }
  LoadedSchedule loaded = loadSchedule(files, args.file, installedSchedule);
  if (!loaded.ok()) {
    output.err("vivograph schedule: " + loaded.failure + "\n");
    return exit_status::Failed;
  }
  for (const ScheduleError& e : loaded.read.errors) output.err("vivograph: " + e.text() + "\n");
  const Schedule& schedule = loaded.read.schedule;
  for (const std::string& call : args.calls)
    if (!schedule.station(call)) {
      std::string known;
      for (const FaxStation& s : schedule.stations) known += " " + s.call;
      output.err("vivograph schedule: no station " + call + " in " + loaded.file + " (it has" +
                 known + ")\n");
      return exit_status::Usage;
    }
  UtcSeconds now = clock.nowUtcSeconds;
  // At most 168 * 3600 = 604800 seconds are added, which fits an int.
  std::vector<Occurrence> next =
      occurrencesBetween(chosenStations(schedule, args.calls), now, now + args.hours * 3600);
  output.out("On the air in the next " + std::to_string(args.hours) + " h, from " +
             isoUtc(now).substr(0, 16) + "Z (" + loaded.file + "):\n");
  output.out("UTC    " + padded("LOCAL " + clock.localZone(now).second, 11) +
             "CALL   STARTS        CONTENTS\n");
  for (const Occurrence& o : next) output.out(slotLine(o, now, clock));
  if (next.empty()) output.out("nothing\n");
  return exit_status::Success;
}

}  // namespace vivo
