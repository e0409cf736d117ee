/*
 * Opens a login token in three stages: Base64, the payload cipher, then a split at the first two
 * separators. The fields stay in locals until each check has passed, so a refused token changes
 * neither the caller's strings nor the session key slot.
 */
#include "core/proto/src/business/auth_token.h"

#include <memory>

#include "core/comm/base64.h"
#include "core/proto/src/payload_cipher.h"

namespace core::stn {

bool DecodeAuthToken(const std::string& token, std::string& password, std::string& sessionKey,
                     std::string& dbKey) {
  if (token.empty()) return false;
  // The 2 extra bytes cover an unpadded tail: 19 characters carry 14 bytes, and 19 / 4 * 3 + 2 is
  // 14.
  std::string decoded(token.size() / 4 * 3 + 2, '\0');
  size_t decoded_length =
      Base64Decode(token.data(), reinterpret_cast<unsigned char*>(decoded.data()), token.size());
  size_t plain_length = 0;
  std::unique_ptr<unsigned char[]> plain =
      core::proto::DecryptPayload(reinterpret_cast<const unsigned char*>(decoded.data()),
                                  decoded_length, plain_length, true, false);
  if (plain == nullptr || plain_length == 0) return false;
  std::string text(reinterpret_cast<const char*>(plain.get()), plain_length);

  size_t first = text.find('|');
  if (first == std::string::npos) return false;
  size_t second = text.find('|', first + 1);
  if (second == std::string::npos) return false;
  std::string pw = text.substr(0, first);
  std::string key_text = text.substr(first + 1, second - first - 1);
  std::string db = text.substr(second + 1);
  if (pw.empty() || key_text.size() < kSessionKeyLength || db.empty()) return false;

  password = pw;
  sessionKey = key_text;
  dbKey = db;
  // The caller gets the whole key text, the cipher only its first 16 bytes.
  core::proto::SetSessionPayloadKey(key_text.substr(0, kSessionKeyLength));
  return true;
}

}  // namespace core::stn
