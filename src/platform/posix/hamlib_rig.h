#pragma once

// The radio through Hamlib: any model Hamlib knows, on a serial device, or model 2
// (NET rigctl) for a running rigctld at HOST:PORT.

#include <optional>
#include <string>

#include "platform/rig.h"

struct s_rig;

namespace vivo {

// What --rig MODEL[:DEVICE_OR_HOST] says: "2:127.0.0.1:4532", "1", "3073:/dev/ttyUSB1".
struct RigChoice {
  int model = 0;
  std::string device;  // empty: the model's default
  std::string text;    // as given
};

// The choice, or nothing when `text` does not start with a model number.
std::optional<RigChoice> readRigChoice(const std::string& text);

class HamlibRig : public Rig {
 public:
  // `answerMs`: how long one command may wait for the radio's answer.
  explicit HamlibRig(RigChoice choice, int answerMs = 1500);
  ~HamlibRig() override;
  HamlibRig(const HamlibRig&) = delete;
  HamlibRig& operator=(const HamlibRig&) = delete;
  void tune(std::int64_t dialHertz) override;
  std::string name() const override { return choice_.text; }

 private:
  void connect();
  void disconnect();
  [[noreturn]] void fail(int status, const std::string& what);
  RigChoice choice_;
  int answerMs_;
  s_rig* rig_ = nullptr;
};

}  // namespace vivo
