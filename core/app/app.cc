/*
 * Answers questions about the application by passing them to one registered callback, held in an
 * atomic pointer that SetCallback writes and RegisteredCallback reads. While no callback is set,
 * the getters return empty or zero values. Only the device information is kept, in a cache guarded
 * by a mutex; the file path, account and version are asked for afresh on each call.
 */
#include "core/app/app.h"

#include <atomic>
#include <mutex>

#include "core/app/app_internal.h"
#include "core/log/qlogger.h"

namespace core::app {
namespace {

constexpr const char* kTag = "core::app";

std::atomic<Callback*> sg_callback{nullptr};

// Allocated once and never freed, so a call made while static objects are being destroyed still
// finds a live mutex.
std::mutex& DeviceCacheMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

DeviceInfo& DeviceCache() {
  static auto* cache = new DeviceInfo();
  return *cache;
}

}  // namespace

namespace internal {

Callback* RegisteredCallback() {
  Callback* callback = sg_callback.load(std::memory_order_acquire);
  if (callback == nullptr) {
    qfatal(kTag).Assert("sg_callback != NULL");
  }
  return callback;
}

void ResetDeviceCacheForTesting() {
  std::lock_guard<std::mutex> lock(DeviceCacheMutex());
  DeviceCache() = DeviceInfo();
}

}  // namespace internal

void SetCallback(Callback* callback) { sg_callback.store(callback, std::memory_order_release); }

std::string GetAppFilePath() {
  Callback* callback = internal::RegisteredCallback();
  if (callback == nullptr) return std::string();
  return callback->GetAppFilePath();
}

AccountInfo GetAccountInfo() {
  Callback* callback = internal::RegisteredCallback();
  if (callback == nullptr) return AccountInfo();
  return callback->GetAccountInfo();
}

bool IsSafeAccountUserName(const std::string& username) {
  if (username.empty() || username == "." || username == "..") return false;
  // The length 3 keeps the NUL in the search set; from the bare literal the string would stop
  // after the backslash.
  return username.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::string GetAccountUserName() {
  std::string username = GetAccountInfo().username;
  if (username.empty() || IsSafeAccountUserName(username)) return username;
  qerror(kTag).TSF("account user name refused: it cannot name a folder, length:%_",
                   username.size());
  return std::string();
}

uint32_t GetClientVersion() {
  Callback* callback = internal::RegisteredCallback();
  if (callback == nullptr) return 0;
  return callback->GetClientVersion();
}

DeviceInfo GetDeviceInfo() {
  {
    std::lock_guard<std::mutex> lock(DeviceCacheMutex());
    if (!DeviceCache().clientid.empty()) return DeviceCache();
  }
  // The callback runs with the cache unlocked, so a slow answer holds up no other reader. Two
  // threads may then both ask; the first answer with a client id stays, and both return it.
  Callback* callback = internal::RegisteredCallback();
  if (callback == nullptr) return DeviceInfo();
  DeviceInfo answer = callback->GetDeviceInfo();
  std::lock_guard<std::mutex> lock(DeviceCacheMutex());
  // Only an answer with a client id is kept; otherwise the next call asks again.
  if (DeviceCache().clientid.empty()) DeviceCache() = answer;
  return DeviceCache();
}

}  // namespace core::app
