#pragma once

// A run of the whole program on a Scenario's in-memory machine that also notes the screen
// at moments a test cannot see afterwards: every tone (a notice on the status bar is gone
// once the next prompt is drawn) and every file created (what stood on the screen while
// the settings were saved). It can also make file creation fail, for the save's failure
// path.

#include <ostream>
#include <string>
#include <vector>

#include "scenario/scenario.h"
#include "shell/settings.h"

namespace vivo {

// Settings in test messages: the file form, control bytes as <n>.
inline void PrintTo(const Settings& settings, std::ostream* os) {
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

// A whole 80-column row holding `text` from `column` on.
inline std::string lineAt(int column, const std::string& text) {
  std::string row = std::string(static_cast<std::size_t>(column - 1), ' ') + text;
  row.resize(80, ' ');
  return row;
}

inline std::string blankRow() {
  return std::string(80, ' ');
}

class WatchedRun : public Machine {
 public:
  struct Moment {
    std::string event;              // "tone 100" or "create FAXCFG.DAT"
    std::vector<std::string> rows;  // rows[r] is screen row r (1..25); rows[0] unused
    std::string status() const { return rows[25]; }
  };

  explicit WatchedRun(Scenario& s) : scenario_(s), sound_(*this), files_(*this) {}

  Display& display() override { return scenario_.machine.display(); }
  Keyboard& keyboard() override { return scenario_.machine.keyboard(); }
  SerialPort& serial() override { return scenario_.machine.serial(); }
  Printer& printer() override { return scenario_.machine.printer(); }
  Sound& sound() override { return sound_; }
  Files& files() override { return files_; }
  Clock& clock() override { return scenario_.machine.clock(); }
  void waitForInput() override { scenario_.machine.waitForInput(); }

  // Runs the program from its start until F10 at the main menu (true) or until the
  // scripted keys run out (false).
  bool runProgram() {
    try {
      vivo::runFrom(run, Next::StartUp);
      return true;
    } catch (const memory::ScriptExhausted&) {
      return false;
    }
  }

  // The moments whose event starts with `prefix`.
  std::vector<Moment> moments(const std::string& prefix) const {
    std::vector<Moment> found;
    for (const auto& m : moments_)
      if (m.event.rfind(prefix, 0) == 0) found.push_back(m);
    return found;
  }

  // The next `count` file creations fail with `code`.
  void failCreates(int count, int code) {
    createFailures_ = count;
    createFailureCode_ = code;
  }

 private:
  void note(const std::string& event) {
    Moment m{event, std::vector<std::string>(26)};
    for (int r = 1; r <= 25; ++r) m.rows[static_cast<std::size_t>(r)] = scenario_.row(r);
    moments_.push_back(std::move(m));
  }

  class WatchedSound : public Sound {
   public:
    explicit WatchedSound(WatchedRun& w) : w_(w) {}
    void tone(int hertz, int ticks) override {
      w_.note("tone " + std::to_string(hertz));
      w_.scenario_.machine.sound().tone(hertz, ticks);
    }
    void bell() override { w_.scenario_.machine.sound().bell(); }

   private:
    WatchedRun& w_;
  };

  class WatchedFiles : public Files {
   public:
    explicit WatchedFiles(WatchedRun& w) : w_(w) {}
    std::optional<std::uint64_t> length(const std::string& name) override {
      return inner().length(name);
    }
    void remove(const std::string& name) override { inner().remove(name); }
    std::unique_ptr<OutputFile> create(const std::string& name) override {
      w_.note("create " + name);
      if (w_.createFailures_ > 0) {
        --w_.createFailures_;
        throw DeviceFailure(w_.createFailureCode_, "watched create fails");
      }
      return inner().create(name);
    }
    std::unique_ptr<InputFile> openRead(const std::string& name) override {
      return inner().openRead(name);
    }
    std::vector<std::string> list(const std::string& pattern) override {
      return inner().list(pattern);
    }

   private:
    Files& inner() { return w_.scenario_.machine.files(); }
    WatchedRun& w_;
  };

  Scenario& scenario_;
  WatchedSound sound_;
  WatchedFiles files_;
  std::vector<Moment> moments_;
  int createFailures_ = 0;
  int createFailureCode_ = 0;

 public:
  // The run state of this run (declared last: it refers to the devices above).
  RunState run{*this};
};

}  // namespace vivo::testing
