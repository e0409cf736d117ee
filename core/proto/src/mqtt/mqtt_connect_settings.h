// The process-wide settings every CONNECT packet is built from. The client id
// is set when a user's database is opened (which clears the rest), user name
// and password at every login; nothing clears them at logout. The login path
// writes them while the long link's thread reads them, so they are kept
// behind a lock and read as a copy.
#ifndef CORE_PROTO_SRC_MQTT_MQTT_CONNECT_SETTINGS_H_
#define CORE_PROTO_SRC_MQTT_MQTT_CONNECT_SETTINGS_H_

#include <cstdint>

namespace core::proto {

struct mqtt_connect_settings {
  char client_id[50];   // zero-terminated, at most 49 characters
  char username[64];    // zero-terminated, at most 63 characters
  char password[128];   // zero-terminated, at most 127 characters
  uint16_t keep_alive;  // seconds
  uint8_t clean_session;
};

// Keep-alive 300, the other fields cleared, at most 49 characters of
// |client_id| (null or empty: "emqtt"), clean session on.
void mqtt_set_client_id(const char* client_id);
// At most 63 and 127 characters; a null or empty argument leaves its field.
void mqtt_set_auth(const char* username, const char* password);

mqtt_connect_settings mqtt_get_connect_settings();

}  // namespace core::proto

#endif  // CORE_PROTO_SRC_MQTT_MQTT_CONNECT_SETTINGS_H_
