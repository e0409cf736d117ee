/*
 * Encrypts and decrypts payloads with one of two process-wide AES keys, a builtin one and a
 * session one. Each operation has ChooseKey copy the current key under the mutex and then runs the
 * cipher on that copy without the lock, so a key change affects later calls only. EncodeData and
 * DecodeData wrap the same path for strings.
 */
#include "core/proto/src/payload_cipher.h"

#include <cstring>
#include <mutex>

#include "core/proto/src/aes_with_hour.h"

namespace core::proto {
namespace {

struct Keys {
  std::mutex mutex;
  unsigned char builtin[kAesKeyLength] = {};
  bool builtin_set = false;
  unsigned char session[kAesKeyLength] = {};
};

Keys& TheKeys() {
  static Keys* keys = new Keys();  // read by transport threads until the very end
  return *keys;
}

// A short key is padded with zero bytes and a long one cut at kAesKeyLength; clearing the slot
// first keeps the tail of a longer earlier key out.
void Fill(unsigned char (&slot)[kAesKeyLength], const std::string& key) {
  memset(slot, 0, sizeof(slot));
  memcpy(slot, key.data(), key.size() < kAesKeyLength ? key.size() : kAesKeyLength);
}

// Copies the key to use; false when that key was never configured.
bool ChooseKey(bool force_builtin, unsigned char (&key)[kAesKeyLength]) {
  Keys& keys = TheKeys();
  std::lock_guard<std::mutex> lock(keys.mutex);
  bool session_set = false;
  // The session key has no flag of its own: it counts as set when one of its first five bytes is
  // not zero. Otherwise the builtin key is used, as it is when the caller forces it.
  for (int i = 0; i < 5; ++i) session_set = session_set || keys.session[i] != 0;
  if (!force_builtin && session_set) {
    memcpy(key, keys.session, sizeof(key));
    return true;
  }
  if (!keys.builtin_set) return false;
  memcpy(key, keys.builtin, sizeof(key));
  return true;
}

}  // namespace

void SetBuiltinPayloadKey(const std::string& key) {
  Keys& keys = TheKeys();
  std::lock_guard<std::mutex> lock(keys.mutex);
  Fill(keys.builtin, key);
  keys.builtin_set = true;
}

void SetSessionPayloadKey(const std::string& key) {
  Keys& keys = TheKeys();
  std::lock_guard<std::mutex> lock(keys.mutex);
  Fill(keys.session, key);
}

void ClearPayloadKeys() {
  Keys& keys = TheKeys();
  std::lock_guard<std::mutex> lock(keys.mutex);
  // Zeroing is enough to unset the session key, whereas the builtin key also needs its flag
  // lowered.
  memset(keys.builtin, 0, sizeof(keys.builtin));
  memset(keys.session, 0, sizeof(keys.session));
  keys.builtin_set = false;
}

std::unique_ptr<unsigned char[]> EncryptPayload(const unsigned char* data, size_t len,
                                                size_t& out_len, bool force_builtin_key) {
  out_len = 0;
  unsigned char key[kAesKeyLength];
  if (!ChooseKey(force_builtin_key, key)) return nullptr;
  std::unique_ptr<unsigned char[]> out;
  // The cipher may have touched out_len before failing, so it is set back to 0: null always comes
  // with length 0.
  if (AesEncryptWithHour(key, sizeof(key), data, len, out, out_len) != kAesOk) {
    out_len = 0;
    return nullptr;
  }
  return out;
}

std::unique_ptr<unsigned char[]> DecryptPayload(const unsigned char* data, size_t len,
                                                size_t& out_len, bool force_builtin_key,
                                                bool check_clock) {
  out_len = 0;
  unsigned char key[kAesKeyLength];
  if (!ChooseKey(force_builtin_key, key)) return nullptr;
  std::unique_ptr<unsigned char[]> out;
  if (AesDecryptWithHour(key, sizeof(key), data, len, out, out_len, check_clock) != kAesOk) {
    out_len = 0;
    return nullptr;
  }
  return out;
}

// Empty input and failure both give an empty string, so a caller who must tell them apart has to
// check the input first.
std::string EncodeData(const std::string& data) {
  if (data.empty()) return std::string();
  size_t len = 0;
  std::unique_ptr<unsigned char[]> out =
      EncryptPayload(reinterpret_cast<const unsigned char*>(data.data()), data.size(), len, false);
  if (!out) return std::string();
  return std::string(reinterpret_cast<const char*>(out.get()), len);
}

std::string DecodeData(const std::string& data) {
  if (data.empty()) return std::string();
  size_t len = 0;
  // Runs without the clock check, unlike the PUBACK path in longlink_unpack, so the age of the
  // data is not a reason to fail here.
  std::unique_ptr<unsigned char[]> out = DecryptPayload(
      reinterpret_cast<const unsigned char*>(data.data()), data.size(), len, false, false);
  if (!out) return std::string();
  return std::string(reinterpret_cast<const char*>(out.get()), len);
}

}  // namespace core::proto
