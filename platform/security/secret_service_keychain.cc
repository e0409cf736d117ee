/*
 * Keeps keychain items in the Secret Service through libsecret's blocking calls. Open() finds the
 * session bus, checks that it offers the service and connects, handing both connections to the new
 * object; the item methods then work through that one service under mutex_. They share a schema
 * and an attribute table built from the query. A null or false result without a GError means that
 * nothing matched, while one with a GError is logged and answered as kKeychainNotAvailable.
 */
#include "platform/security/secret_service_keychain.h"

#include <libsecret/secret.h>

#include "core/log/qlogger.h"

namespace platform::security {
namespace {

constexpr char kSecretServiceTag[] = "platform.security";
constexpr char kSecretsName[] = "org.freedesktop.secrets";

// Built once and kept for the life of the process. The schema name is part of every match because
// the flags are SECRET_SCHEMA_NONE, so changing the name or an attribute name would leave items
// already stored unfound.
const SecretSchema* Schema() {
  static const SecretSchema schema = [] {
    // Zeroing matters: libsecret reads the attributes up to the first one without a name.
    SecretSchema s{};
    s.name = "org.quorvel.Keychain.GenericPassword";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {"class", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[2] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[3] = {"accessible", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

// Frees |error|, so the caller's pointer must not be used afterwards; callers return right after.
// A null error still gives a usable text.
std::string Take(GError* error) {
  if (error == nullptr) return "unknown error";
  std::string text = error->message != nullptr ? error->message : "unknown error";
  g_error_free(error);
  return text;
}

// The attributes that name an item (the query), as libsecret wants them.
GHashTable* Attributes(const KeychainQuery& query) {
  // The table frees its keys and values with g_free, so everything inserted must be a g_strdup
  // copy, including what add() puts in later. The caller owns the table and releases it.
  GHashTable* attributes = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  g_hash_table_insert(attributes, g_strdup("class"),
                      g_strdup(KeychainItemClassName(query.itemClass)));
  g_hash_table_insert(attributes, g_strdup("service"), g_strdup(query.service.c_str()));
  g_hash_table_insert(attributes, g_strdup("account"), g_strdup(query.account.c_str()));
  return attributes;
}

// Whether the bus has the Secret Service running or can start it.
bool Offered(GDBusConnection* bus, std::string* why) {
  GError* error = nullptr;
  // Asks the bus, not the service, so a stopped service is not started by the question. This call
  // and the next wait at most 5 seconds each.
  GVariant* owned = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", kSecretsName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000,
      nullptr, &error);
  if (owned == nullptr) {
    *why = "the bus does not answer: " + Take(error);
    return false;
  }
  gboolean has_owner = FALSE;
  g_variant_get(owned, "(b)", &has_owner);
  g_variant_unref(owned);
  if (has_owner) return true;
  // Nobody owns the name now, but the bus may be able to start the service on demand, which is
  // good enough.
  GVariant* names = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 5000,
      nullptr, &error);
  if (names == nullptr) {
    *why = "the bus does not answer: " + Take(error);
    return false;
  }
  bool activatable = false;
  GVariantIter* iter = nullptr;
  const gchar* name = nullptr;
  g_variant_get(names, "(as)", &iter);
  // The "&s" format lends strings that belong to |names|, so they are not freed here and |names|
  // is released only after the loop.
  while (g_variant_iter_loop(iter, "&s", &name)) {
    if (g_strcmp0(name, kSecretsName) == 0) activatable = true;
  }
  g_variant_iter_free(iter);
  g_variant_unref(names);
  if (!activatable) *why = "the session bus offers none";
  return activatable;
}

}  // namespace

struct SecretServiceKeychain::Connection {
  ~Connection() {
    // Either pointer can be null, because Open() drops a half-filled connection when a step fails.
    if (service != nullptr) g_object_unref(service);
    if (bus != nullptr) g_object_unref(bus);
  }
  GDBusConnection* bus = nullptr;
  SecretService* service = nullptr;
  std::string address;
};

std::unique_ptr<SecretServiceKeychain> SecretServiceKeychain::Open(std::string* why) {
  std::string ignored;
  if (why == nullptr) why = &ignored;
  auto connection = std::make_unique<Connection>();
  GError* error = nullptr;
  // This finds the address without connecting, and description() shows it later. A socket path
  // that nobody listens on passes here and fails at g_bus_get_sync, with the same "no session bus"
  // beginning.
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (address == nullptr) {
    *why = "no session bus: " + Take(error);
    return nullptr;
  }
  connection->address = address;
  g_free(address);
  connection->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (connection->bus == nullptr) {
    *why = "no session bus: " + Take(error);
    return nullptr;
  }
  // A session bus that goes away must not take the app with it.
  g_dbus_connection_set_exit_on_close(connection->bus, FALSE);
  // Offered() has filled |why| already.
  if (!Offered(connection->bus, why)) return nullptr;
  connection->service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (connection->service == nullptr) {
    *why = "the Secret Service cannot be reached: " + Take(error);
    return nullptr;
  }
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<SecretServiceKeychain>(new SecretServiceKeychain(std::move(connection)));
}

SecretServiceKeychain::SecretServiceKeychain(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

// Defined here because Connection is complete only in this file, and unique_ptr needs the complete
// type to delete it.
SecretServiceKeychain::~SecretServiceKeychain() = default;

std::string SecretServiceKeychain::description() const {
  return "the Secret Service of the session bus " + connection_->address;
}

KeychainStatus SecretServiceKeychain::copyMatching(const KeychainQuery& query, std::string* data) {
  std::lock_guard<std::mutex> lock(mutex_);
  GHashTable* attributes = Attributes(query);
  GError* error = nullptr;
  SecretValue* value =
      secret_service_lookup_sync(connection_->service, Schema(), attributes, nullptr, &error);
  g_hash_table_unref(attributes);
  if (value == nullptr) {
    // No value and no error means that no item matches. |data| is left as it was, here and on an
    // error.
    if (error == nullptr) return kKeychainItemNotFound;
    qwarn(kSecretServiceTag) << "Keychain lookup failed: " << Take(error);
    return kKeychainNotAvailable;
  }
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  // The length is passed because the secret may contain NUL bytes. The copy is made before the
  // value that owns |bytes| is released.
  if (data != nullptr) data->assign(bytes, length);
  secret_value_unref(value);
  return kKeychainSuccess;
}

KeychainStatus SecretServiceKeychain::add(const KeychainQuery& query, std::string_view data,
                                          KeychainAccessibility accessibility) {
  // Done before locking, since copyMatching takes mutex_ itself and a std::mutex cannot be locked
  // twice by one thread. The null |data| asks only whether the item exists.
  if (copyMatching(query, nullptr) == kKeychainSuccess) return kKeychainDuplicateItem;
  std::lock_guard<std::mutex> lock(mutex_);
  GHashTable* attributes = Attributes(query);
  // Stored with the item but absent from lookups and removals, so an item is found whatever its
  // accessibility, and a second add with another accessibility is still a duplicate.
  g_hash_table_insert(attributes, g_strdup("accessible"),
                      g_strdup(KeychainAccessibilityName(accessibility)));
  SecretValue* value =
      secret_value_new(data.data(), static_cast<gssize>(data.size()), "application/octet-stream");
  // The label is what keyring managers show the user; matching uses the attributes alone.
  const std::string label = query.service + " (" + query.account + ")";
  GError* error = nullptr;
  const gboolean stored =
      secret_service_store_sync(connection_->service, Schema(), attributes,
                                SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &error);
  secret_value_unref(value);
  g_hash_table_unref(attributes);
  if (!stored) {
    qwarn(kSecretServiceTag) << "Keychain store failed: " << Take(error);
    return kKeychainNotAvailable;
  }
  return kKeychainSuccess;
}

KeychainStatus SecretServiceKeychain::remove(const KeychainQuery& query) {
  std::lock_guard<std::mutex> lock(mutex_);
  GHashTable* attributes = Attributes(query);
  GError* error = nullptr;
  const gboolean removed =
      secret_service_clear_sync(connection_->service, Schema(), attributes, nullptr, &error);
  g_hash_table_unref(attributes);
  if (removed) return kKeychainSuccess;
  // False without an error means that there was nothing to delete.
  if (error == nullptr) return kKeychainItemNotFound;
  qwarn(kSecretServiceTag) << "Keychain delete failed: " << Take(error);
  return kKeychainNotAvailable;
}

}  // namespace platform::security
