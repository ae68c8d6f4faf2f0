#include "scenario/scenario.h"

#include <iostream>

#include "platform/memory/dot_image.h"
#include "shell/ui.h"

namespace vivo::testing {

Scenario::Scenario() = default;

Scenario::~Scenario() {
  if (!::testing::Test::HasFailure()) return;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "scenario";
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
  std::string text = row(25);
  auto first = text.find_first_not_of('\xdb');
  if (first == std::string::npos) return "";
  auto last = text.find_last_not_of('\xdb');
  return text.substr(first, last - first + 1);
}

std::string bar(const std::string& text) {
  return barText(text);
}

}  // namespace vivo::testing
