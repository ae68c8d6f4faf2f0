#include "platform/posix/hamlib_rig.h"

#include <hamlib/rig.h>

#include <string>

// Hamlib 4.5 keeps about 750 bytes of every rig_open after the first one of a process
// (measured on Debian's libhamlib4 4.5.4, also with one rig handle opened again), which a
// reconnection after a stopped rigctld does. Under LeakSanitizer that is the library's
// leak, not the program's: it is named here so the sanitizer builds still fail on ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libhamlib.so\n";
}

namespace vivo {

std::optional<RigChoice> readRigChoice(const std::string& text) {
  std::size_t colon = text.find(':');
  std::string model = text.substr(0, colon);
  if (model.empty() || model.size() > 6 ||
      model.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  RigChoice choice;
  choice.model = std::stoi(model);
  if (colon != std::string::npos) choice.device = text.substr(colon + 1);
  choice.text = text;
  if (choice.model == 0 || (colon != std::string::npos && choice.device.empty()))
    return std::nullopt;
  return choice;
}

HamlibRig::HamlibRig(RigChoice choice, int answerMs)
    : choice_(std::move(choice)), answerMs_(answerMs) {
  // Hamlib writes its messages to standard error, over the program's screen: keep it quiet.
  rig_set_debug(RIG_DEBUG_NONE);
}

HamlibRig::~HamlibRig() {
  disconnect();
}

void HamlibRig::disconnect() {
  if (!rig_) return;
  rig_close(rig_);
  rig_cleanup(rig_);
  rig_ = nullptr;
}

void HamlibRig::fail(int status, const std::string& what) {
  disconnect();
  int error = status < 0 ? -status : status;
  std::string detail = what + ": " + rigerror(status);
  switch (error) {
    case RIG_ETIMEOUT:
    case RIG_EIO:
    case RIG_BUSERROR:
    case RIG_EPOWER:
      throw DeviceFailure(failure::DeviceTimeout, detail, choice_.text, FailureReason::NoAnswer);
    case RIG_EINVAL:
    case RIG_ERJCTED:
    case RIG_EDOM:
    case RIG_ENAVAIL:
    case RIG_ENIMPL:
      throw DeviceFailure(failure::ArgumentOutOfRange, detail, choice_.text);
    default:
      throw DeviceFailure(failure::DeviceIoError, detail, choice_.text, FailureReason::InputOutput);
  }
}

void HamlibRig::connect() {
  rig_ = rig_init(static_cast<rig_model_t>(choice_.model));
  if (!rig_)
    throw DeviceFailure(failure::DeviceUnavailable,
                        "Hamlib knows no model " + std::to_string(choice_.model), choice_.text,
                        FailureReason::NoSuchDevice);
  if (!choice_.device.empty()) {
    int status = rig_set_conf(rig_, rig_token_lookup(rig_, "rig_pathname"), choice_.device.c_str());
    if (status != RIG_OK) fail(status, "device " + choice_.device);
  }
  rig_set_conf(rig_, rig_token_lookup(rig_, "timeout"), std::to_string(answerMs_).c_str());
  rig_set_conf(rig_, rig_token_lookup(rig_, "retry"), "0");
  int status = rig_open(rig_);
  if (status != RIG_OK) {
    // rig_close must not be called on a rig that did not open.
    rig_cleanup(rig_);
    rig_ = nullptr;
    fail(status, "open");
  }
}

void HamlibRig::tune(std::int64_t dialHertz) {
  if (!rig_) connect();
  int status = rig_set_mode(rig_, RIG_VFO_CURR, RIG_MODE_USB, RIG_PASSBAND_NORMAL);
  if (status != RIG_OK) fail(status, "USB");
  status = rig_set_freq(rig_, RIG_VFO_CURR, static_cast<freq_t>(dialHertz));
  if (status != RIG_OK) fail(status, "frequency " + std::to_string(dialHertz) + " Hz");
}

}  // namespace vivo
