/*
 * Turns a short link request into HTTP/1.1 bytes. Two fixed paths get the protocol form: topic,
 * payload, token and client id are wrapped in one message, encrypted and sent as Base64 by POST.
 * Other paths get a raw request whose method and headers come from a text map in the extension.
 * Both forms end in WriteRequest, which refuses line breaks in the path or headers before output
 * is written. The encrypted client and user ids are cached under one mutex, and
 * InstallShortLinkPacker hooks the packer into the core.
 */
#include "core/proto/src/im_shortlink_packer.h"

#include <mutex>
#include <string_view>

#include "core/app/app.h"
#include "core/comm/base64.h"
#include "core/comm/http.h"
#include "core/log/qlogger.h"
#include "core/proto/src/Proto/protocol_transport.h"
#include "core/proto/src/business/business_state.h"
#include "core/proto/src/payload_cipher.h"

namespace core::proto {
namespace {

constexpr const char* kTag = "";

constexpr char kImPath[] = "/im";
constexpr char kRoutePath[] = "/route";

std::string Base64(const unsigned char* data, size_t len) {
  if (data == nullptr || len == 0) return std::string();
  // Base64 gives 4 characters per started group of 3 bytes, plus one spare here: 5 bytes reserve 4
  // * 2 + 1 = 9. The resize then cuts the text to the count Base64Encode returns.
  std::string text(4 * ((len + 2) / 3) + 1, '\0');
  text.resize(Base64Encode(data, text.data(), len));
  return text;
}

// Base64 of the bytes encrypted with the given key choice; empty when they
// cannot be encrypted.
std::string EncryptToBase64(const std::string& bytes, bool force_builtin_key) {
  size_t len = 0;
  std::unique_ptr<unsigned char[]> sealed = EncryptPayload(
      reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), len, force_builtin_key);
  return Base64(sealed.get(), len);
}

std::string Text(const AutoBuffer& buffer) {
  if (buffer.Length() == 0) return std::string();
  return std::string(static_cast<const char*>(buffer.Ptr()), buffer.Length());
}

// HTTP/1.1 ends each header line with CR LF, so a break inside a value would start a new line of
// the request.
bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != text.npos; }

// The identity encodings, shared by the packer's threads and the bridge.
std::mutex g_identity_mutex;
std::string g_encoded_client_id;
// The client id that g_encoded_client_id encodes: a core made again in the
// same process may run under another device's id.
std::string g_plain_client_id;
// Empty means not computed yet. No plain id is kept beside it, so a fresh value needs
// RecomputedUserId.
std::string g_encoded_user_id;

// The caller must hold g_identity_mutex. If encryption gives nothing the cache stays empty, so the
// next call tries again.
std::string EncodedUserIdLocked() {
  if (g_encoded_user_id.empty()) {
    g_encoded_user_id = EncryptToBase64(core::app::GetAccountUserName(), true);
  }
  return g_encoded_user_id;
}

std::string RecomputedUserId() {
  std::lock_guard<std::mutex> lock(g_identity_mutex);
  g_encoded_user_id.clear();
  // Calls the Locked form because std::mutex is not recursive; EncodedUserId would lock it a
  // second time.
  return EncodedUserIdLocked();
}

// Reads one quoted text of a header-map item starting after its opening
// quote, undoing the backslash escapes; |at| ends after the closing quote.
bool ReadQuoted(const std::string& text, size_t& at, std::string& out) {
  while (at < text.size()) {
    char c = text[at++];
    if (c == '"') return true;
    if (c == '\\') {
      // A backslash as the last character has nothing to escape, so the text is incomplete.
      if (at == text.size()) return false;
      c = text[at++];
    }
    out += c;
  }
  return false;
}

// Moves |at| past the marker only on a match. |at| may equal the text's size, which simply fails
// to match, but must not exceed it, or compare throws.
bool Expect(const std::string& text, size_t& at, std::string_view marker) {
  if (text.compare(at, marker.size(), marker) != 0) return false;
  at += marker.size();
  return true;
}

// The {"name":"value"} items of a header-map text, back to back; '"' and '\\'
// inside a name or value are escaped by a backslash. A later item replaces an
// earlier one of the same name. Reading stops at the first item that is not
// complete.
std::map<std::string, std::string> ParseHeaderMap(const std::string& text) {
  std::map<std::string, std::string> pairs;
  size_t at = 0;
  while (at < text.size()) {
    std::string key;
    std::string value;
    // The parts are read in order and each moves |at| on. For {"method":"PUT"} this yields method
    // and PUT; a missing final brace drops that item but keeps earlier ones.
    if (!Expect(text, at, "{\"") || !ReadQuoted(text, at, key) || !Expect(text, at, ":\"") ||
        !ReadQuoted(text, at, value) || !Expect(text, at, "}")) {
      break;
    }
    pairs[key] = value;
  }
  return pairs;
}

// The match is case-sensitive, and anything unlisted falls back to GET: "put" gives GET just as a
// missing method does.
int MethodOf(const std::map<std::string, std::string>& pairs) {
  auto method = pairs.find("method");
  if (method == pairs.end()) return http::kGet;
  if (method->second == "PUT") return http::kPut;
  if (method->second == "POST") return http::kPost;
  if (method->second == "DELETE") return http::kDelete;
  return http::kGet;
}

// False, with a log line, when any header would break the request's lines.
bool HeadersAreSafe(const std::string& url, const http::HeaderFields& fields) {
  if (HasLineBreak(url)) {
    qerror(kTag).TSF("PROTO -> short link path with a line break refused");
    return false;
  }
  for (const auto& [name, value] : fields.GetMap()) {
    if (HasLineBreak(name) || HasLineBreak(value)) {
      // A name that itself holds a break is replaced by the word "name", so the log line stays in
      // one piece.
      qerror(kTag).TSF("PROTO -> short link header %0 with a line break refused",
                       HasLineBreak(name) ? std::string("name") : name);
      return false;
    }
  }
  return true;
}

// The head is built in a buffer of its own, so a refused or failed request leaves out_buff
// untouched.
void WriteRequest(const std::string& url, http::Builder& builder, const std::string& body,
                  AutoBuffer& out_buff) {
  if (!HeadersAreSafe(url, builder.Fields())) return;
  AutoBuffer head;
  if (!builder.HeaderToBuffer(head)) return;
  out_buff.Write(head.Ptr(), head.Length());
  if (!body.empty()) out_buff.Write(body.data(), body.size());
}

void PackProtocolRequest(const std::string& url, const std::map<std::string, std::string>& headers,
                         const AutoBuffer& body, const AutoBuffer& extension,
                         AutoBuffer& out_buff) {
  core::stn::IMHttpWrapper wrapper;
  wrapper.token = core::stn::BusinessState::Instance().longLinkPassword();
  wrapper.client_id = core::app::GetDeviceInfo().clientid;
  // In this form |body| carries the topic and |extension| the payload, unlike PackRawRequest,
  // where |body| is the HTTP body.
  wrapper.request_topic = Text(body);
  wrapper.payload = Text(extension);

  http::Builder builder(http::Builder::kRequest);
  builder.Request().SetMethod(http::kPost);
  builder.Request().SetUrl(url);
  builder.Request().SetVersion(http::kVersion1_1);
  builder.Fields().InsertPair(http::HeaderFields::MakeAcceptAll());
  builder.Fields().Insert("cid", core::stn::EncodedClientId());
  // The route request encodes the user id afresh, which also renews the cache that EncodedUserId
  // reads.
  if (url == kRoutePath) builder.Fields().Insert("userId", RecomputedUserId());
  for (const auto& [name, value] : headers) builder.Fields().Insert(name, value);

  std::string text = EncryptToBase64(wrapper.serializeToPBData(), false);
  // Counts the Base64 text, which is what goes out, so it has to follow the encryption.
  builder.Fields().Insert("Content-Length", std::to_string(text.size()));
  builder.Fields().InsertPair(http::HeaderFields::MakeContentTypeOctetStream());
  WriteRequest(url, builder, text, out_buff);
}

void PackRawRequest(const std::string& url, const std::map<std::string, std::string>& headers,
                    const AutoBuffer& body, const AutoBuffer& extension, AutoBuffer& out_buff) {
  std::map<std::string, std::string> pairs = ParseHeaderMap(Text(extension));
  http::Builder builder(http::Builder::kRequest);
  builder.Request().SetMethod(MethodOf(pairs));
  builder.Request().SetUrl(url);
  builder.Request().SetVersion(http::kVersion1_1);
  builder.Fields().InsertPair(http::HeaderFields::MakeAcceptAll());
  for (const auto& [name, value] : pairs) {
    // The "method" item has already chosen the HTTP method and is not a header.
    if (name != "method") builder.Fields().Insert(name, value);
  }
  for (const auto& [name, value] : headers) builder.Fields().Insert(name, value);
  WriteRequest(url, builder, Text(body), out_buff);
}

}  // namespace

shortlink_tracker* shortlink_tracker_new() { return new shortlink_tracker(); }

// Paths are compared whole, so "/im/" or "/route?x=1" takes the raw form. The tracker is not used.
void shortlink_pack(const std::string& url, const std::map<std::string, std::string>& headers,
                    const AutoBuffer& body, const AutoBuffer& extension, AutoBuffer& out_buff,
                    shortlink_tracker*) {
  if (url == kImPath || url == kRoutePath) {
    PackProtocolRequest(url, headers, body, extension, out_buff);
  } else {
    PackRawRequest(url, headers, body, extension, out_buff);
  }
}

// Requests packed through these hooks before this call do not reach the code here.
void InstallShortLinkPacker() {
  core::stn::shortlink_make_tracker = &shortlink_tracker_new;
  core::stn::shortlink_pack = &shortlink_pack;
}

namespace internal {
void ResetEncodedIdentityForTesting() {
  std::lock_guard<std::mutex> lock(g_identity_mutex);
  g_encoded_client_id.clear();
  g_plain_client_id.clear();
  g_encoded_user_id.clear();
}
}  // namespace internal

}  // namespace core::proto

namespace core::stn {

std::string EncodedClientId() {
  std::lock_guard<std::mutex> lock(core::proto::g_identity_mutex);
  const std::string client_id = core::app::GetDeviceInfo().clientid;
  // Encrypts again when the device's id has changed, so going from id A to B cannot return A's
  // encoding. Both cached values are replaced under the lock to keep them a pair.
  if (core::proto::g_encoded_client_id.empty() || client_id != core::proto::g_plain_client_id) {
    core::proto::g_encoded_client_id = core::proto::EncryptToBase64(client_id, true);
    core::proto::g_plain_client_id = client_id;
  }
  return core::proto::g_encoded_client_id;
}

std::string EncodedUserId() {
  std::lock_guard<std::mutex> lock(core::proto::g_identity_mutex);
  return core::proto::EncodedUserIdLocked();
}

}  // namespace core::stn
