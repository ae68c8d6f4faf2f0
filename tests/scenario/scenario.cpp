/*
 * Feeds scripted keys to the in-memory machine, runs the program on it and cuts the resulting
 * screen into text a test can compare. A run ends by returning or by the ScriptExhausted
 * exception; either way the stopping place is kept, and the destructor prints it with the screen
 * once the test has failed. Keys must therefore be queued before the run that is to read them.
 */
#include "scenario/scenario.h"

#include <iostream>

#include "console/console.h"
#include "platform/memory/dot_image.h"

namespace vivo {

void PrintTo(const Settings& settings, std::ostream* os) {
  for (char c : encodeSettingsBlock(settings)) {
    auto b = static_cast<unsigned char>(c);
    if (b == '\n') {
      *os << "\\n";
    } else if (b < 32 || b >= 127) {
      *os << '<' << static_cast<int>(b) << '>';
    } else {
      *os << c;
    }
  }
}

}  // namespace vivo

namespace vivo::testing {

Scenario::Scenario() = default;

Scenario::~Scenario() {
  // HasFailure covers the whole current test, so a scenario whose own checks passed still reports
  // when an earlier check failed.
  if (!::testing::Test::HasFailure()) return;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "scenario";
  // Names of parameterized tests contain slashes, which would read as directories in the PNG path
  // below.
  for (char& c : name)
    if (c == '/') c = '_';
  std::cerr << "--- screen of " << name << " (stopped " << stoppedAt_ << ") ---\n"
            << memory::screenAsText(screen());
  std::string png = name + ".dots.png";
  if (memory::writeDotPlanePng(screen(), png))
    std::cerr << "--- dot plane written to " << png << "\n";
}

Scenario& Scenario::keys(std::initializer_list<std::string> names) {
  for (const auto& n : names) machine.keyboard_.press(n);
  return *this;
}

Scenario& Scenario::typeLine(const std::string& text) {
  for (char c : text) machine.keyboard_.pressBytes(Bytes(1, c));
  machine.keyboard_.press("Enter");
  return *this;
}

bool Scenario::runProgram() {
  return runFrom(Next::StartUp);
}

bool Scenario::runFrom(Next entry) {
  try {
    vivo::runFrom(run, entry);
    stoppedAt_ = "after the farewell";
    return true;
  } catch (const memory::ScriptExhausted& e) {
    stoppedAt_ = e.where;
    return false;
  }
}

std::string Scenario::textAt(int r, int column, std::size_t length) const {
  return row(r).substr(static_cast<std::size_t>(column - 1), length);
}

std::string Scenario::statusText() const {
  return barContent(row(25));
}

std::string bar(const std::string& text) {
  return barText(text);
}

std::string barContent(const std::string& bar) {
  auto first = bar.find_first_not_of('\xdb');
  // A row of nothing but blocks, or an empty one, gives an empty text.
  if (first == std::string::npos) return "";
  auto last = bar.find_last_not_of('\xdb');
  return bar.substr(first, last - first + 1);
}

std::string lineAt(int column, const std::string& text) {
  std::string row = std::string(static_cast<std::size_t>(column - 1), ' ') + text;
  // The resize also cuts: "abc" at column 79 makes 81 characters and keeps "ab".
  row.resize(80, ' ');
  return row;
}

std::string blankRow() {
  return std::string(80, ' ');
}

}  // namespace vivo::testing
