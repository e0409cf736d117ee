/*
 * Keeps the carrier, the radio technology and the system version in one process-wide record that
 * setters overwrite and getters copy out under its mutex. Each call takes the lock by itself, so
 * two getters in a row may see values from different moments.
 */
#include "platform/network/telephony.h"

#include <mutex>
#include <utility>

namespace platform::network {
namespace {

struct TelephonyState {
  std::mutex mutex;
  std::optional<CarrierInfo> carrier;
  std::optional<std::string> radio;
  double system_version = 0;
};

// Built on first use, which C++ makes thread-safe, so calls made during static initialization work
// too.
TelephonyState& GetTelephonyState() {
  static TelephonyState state;
  return state;
}

}  // namespace

std::optional<CarrierInfo> SubscriberCellularProvider() {
  TelephonyState& state = GetTelephonyState();
  std::lock_guard<std::mutex> lock(state.mutex);
  // The copy is made before the lock is released, so a later setter cannot change what the caller
  // holds.
  return state.carrier;
}

void SetSubscriberCellularProvider(std::optional<CarrierInfo> carrier) {
  TelephonyState& state = GetTelephonyState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.carrier = std::move(carrier);
}

std::optional<std::string> CurrentRadioAccessTechnology() {
  TelephonyState& state = GetTelephonyState();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.radio;
}

void SetCurrentRadioAccessTechnology(std::optional<std::string> name) {
  TelephonyState& state = GetTelephonyState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.radio = std::move(name);
}

// "LTE" gives "RadioAccessTechnology::LTE"; a name that already has the prefix would get it twice.
std::string RadioAccessTechnologyName(std::string_view short_name) {
  return std::string(kRadioAccessTechnologyPrefix) + std::string(short_name);
}

double DeviceSystemVersion() {
  TelephonyState& state = GetTelephonyState();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.system_version;
}

void SetDeviceSystemVersion(double version) {
  TelephonyState& state = GetTelephonyState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.system_version = version;
}

void ResetTelephony() {
  TelephonyState& state = GetTelephonyState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.carrier.reset();
  state.radio.reset();
  state.system_version = 0;
}

}  // namespace platform::network
