/*
 * Holds the one set of connect settings and guards it with a single mutex. Setting the client id
 * starts afresh and wipes the login, so mqtt_set_auth has to come after it. Readers get a whole
 * copy made under the lock.
 */
#include "core/proto/src/mqtt/mqtt_connect_settings.h"

#include <cstring>
#include <mutex>

namespace core::proto {
namespace {

constexpr uint16_t kKeepAliveSeconds = 300;

// Never deleted, so the lock stays usable while static objects are being destroyed at exit.
std::mutex& SettingsMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

mqtt_connect_settings g_settings{};

// Copies at most sizeof(field) - 1 characters, zero-filling the rest.
template <size_t N>
void CopyText(char (&field)[N], const char* text) {
  // strncpy adds no terminator when the text fills its limit; the last byte stays zero from here.
  memset(field, 0, N);
  strncpy(field, text, N - 1);
}

}  // namespace

void mqtt_set_client_id(const char* client_id) {
  std::lock_guard<std::mutex> lock(SettingsMutex());
  g_settings.keep_alive = kKeepAliveSeconds;
  memset(g_settings.username, 0, sizeof(g_settings.username));
  memset(g_settings.password, 0, sizeof(g_settings.password));
  CopyText(g_settings.client_id,
           client_id != nullptr && client_id[0] != '\0' ? client_id : "emqtt");
  g_settings.clean_session = 1;
}

void mqtt_set_auth(const char* username, const char* password) {
  std::lock_guard<std::mutex> lock(SettingsMutex());
  if (username != nullptr && username[0] != '\0') CopyText(g_settings.username, username);
  if (password != nullptr && password[0] != '\0') CopyText(g_settings.password, password);
}

mqtt_connect_settings mqtt_get_connect_settings() {
  std::lock_guard<std::mutex> lock(SettingsMutex());
  return g_settings;
}

}  // namespace core::proto
