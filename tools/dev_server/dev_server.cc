/*
 * Builds the whole dev server in one constructor, each service on top of the ones it refers to,
 * and passes the App API its way into the IM side through a set of hooks. An HTTP request goes
 * through Serve to the discovery page, to uploaded media or to the App API. A login there reaches
 * the IM server through the enroll hook, which also makes the user's first profile. Load runs
 * once, after the ports are bound and before any seeding. Save turns the same state back into text
 * and writes it when that text differs from the last one.
 */
#include "tools/dev_server/dev_server.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/support/im_server/im_cipher.h"

namespace devserver {
namespace {

using Json = nlohmann::json;
using qtest::im::ImServerState;

// Wall-clock milliseconds since the epoch. DevIm, the App API hooks and the request log all take
// their time from here, so their times can be compared.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Gives exactly n hex digits. Each byte makes two digits, so an odd n draws one digit too many and
// the resize cuts it: n = 5 draws 3 bytes, makes 6 digits and keeps 5.
std::string RandomHex(size_t n) {
  std::string bytes((n + 1) / 2, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size())) !=
      1) {
    // Never a guessable secret: without randomness nothing is made.
    std::abort();
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  out.resize(n);
  return out;
}

// Writes |text| beside |path| and moves it over, so a crash leaves the old
// file whole; the file holds the users' IM secrets, so only its owner reads it.
bool WriteWhole(const std::string& path, const std::string& text) {
  std::string temp = path + ".tmp";
  // O_TRUNC clears what an interrupted write may have left under the temporary name.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t written = 0;
  // A write may take only part of the text, so the loop goes on from where the last one stopped.
  // An error leaves written short, which the check below turns into a failure.
  while (written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  // The text must be on disk before the rename makes it the state file; otherwise a crash could
  // leave the new name on an incomplete file.
  bool ok = written == text.size() && ::fsync(fd) == 0;
  // The close stands first in the condition so that the descriptor is released even when the write
  // has failed.
  ok = ::close(fd) == 0 && ok;
  if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

// A failure here does not throw: it sets error_, and the caller must ask ok() before using the
// server.
DevServer::DevServer(const DevServerOptions& options,
                     std::function<void(const std::string&)> console, std::FILE* request_log)
    : options_(options), console_(std::move(console)) {
  qtest::im::ImListen listen{options_.listen, options_.long_port, options_.route_port};
  im_ = std::make_unique<qtest::im::ImTestServer>(options_.key, listen);
  messages_ = std::make_unique<qtest::im::ImMessageService>(*im_);
  sync_ = std::make_unique<qtest::im::ImSyncService>(*im_);
  settings_ = std::make_unique<qtest::im::ImSettingsService>(*im_);
  // After the settings service, whose "MMI" and "UP" the users' ones replace.
  dev_im_ = std::make_unique<DevIm>(*im_, *messages_, *sync_, &NowMs);
  users_ = std::make_unique<DevUserService>(*dev_im_);
  friends_ = std::make_unique<DevFriendService>(*dev_im_);
  groups_ = std::make_unique<DevGroupService>(*dev_im_);
  chatrooms_ = std::make_unique<DevChatroomService>(*dev_im_);
  channels_ = std::make_unique<DevChannelService>(*dev_im_);
  router_ = std::make_unique<DevMessageRouter>(*dev_im_, *chatrooms_);
  storage_ = std::make_unique<qtest::StorageTestServer>(options_.listen, options_.storage_port);
  if (request_log != nullptr) log_ = std::make_unique<RequestLog>(request_log);

  AppApiHooks hooks;
  // Runs with an account from the App API and returns the IM token for it. The IM user is added on
  // each call, but the profile and the seed's welcome belong to the first call alone, so a profile
  // changed later is not overwritten.
  hooks.enroll = [this](const DevAccount& account) {
    im_->AddUser({account.user_id, account.password, account.session_key, account.db_key});
    bool known = dev_im_->Update(
        [&](DevImState& state) { return state.profiles.count(account.user_id) != 0; });
    if (!known) {
      DevProfile profile;
      profile.user_id = account.user_id;
      profile.name = account.user_id;
      profile.mobile = account.mobile;
      // The last four digits of the mobile number make the name: "13600000002" has 11 characters,
      // so substr starts at 7 and gives "用户0002". The size test keeps the subtraction from
      // wrapping below zero for numbers of four characters or fewer.
      profile.display_name =
          "用户" + account.mobile.substr(account.mobile.size() > 4 ? account.mobile.size() - 4 : 0);
      dev_im_->AddProfile(profile);
      if (seed_) seed_->Welcome(account.user_id);
    }
    return im_->TokenFor(account.user_id);
  };
  hooks.online = [this](const std::string& user_id) { return im_->connected(user_id); };
  hooks.deliver_code = [this](const std::string& mobile, const std::string& code) {
    console_("code for " + mobile + ": " + code);
  };
  hooks.now_ms = &NowMs;
  hooks.random_hex = &RandomHex;
  AppApiSettings settings;
  settings.route_host = options_.advertise;
  settings.route_port = im_->short_port();
  settings.fixed_code = options_.fixed_code;
  settings.log_folder = options_.log_folder;
  api_ = std::make_unique<AppApiService>(hooks, settings);
  // Before the App API serves, whose logins it welcomes.
  if (options_.seed) seed_ = std::make_unique<DevSeed>(*dev_im_, *api_);

  // The handler reaches api_ and storage_ through this, so both have to exist before the HTTP
  // server is made.
  http_ = std::make_unique<HttpServer>(
      options_.listen, options_.api_port, [this](const HttpRequest& r) { return Serve(r); },
      &AppApiService::Reject,
      [this](const HttpServer::Exchange& exchange) {
        if (log_) log_->Write(exchange, NowMs());
      });

  // Only the first failure in this order is reported, even when several servers could not start.
  if (!im_->ok()) {
    error_ = "cannot listen for the IM server on " + options_.listen;
  } else if (!storage_->ok()) {
    error_ = "cannot listen for the storage server on " + options_.listen;
  } else if (!http_->ok()) {
    error_ = "cannot listen for the App API on " + options_.listen;
  } else if (!api_->logs_ok()) {
    error_ = "cannot make the log folder " + options_.log_folder;
  }
  if (!ok()) return;
  // The route answer names the advertised host, not the listening one, and carries the ports the
  // IM server itself reports.
  im_->SetRoute(options_.advertise, im_->long_port(), im_->short_port());
  // Made only now because it needs the ports of the HTTP and storage servers. Its "/media" address
  // is the one Serve answers from the stored uploads.
  uploads_ = std::make_unique<qtest::im::ImUploadService>(
      *im_, qtest::im::ImUploadToken{
                "http://" + options_.advertise + ":" + std::to_string(http_->port()) + "/media",
                "dev-storage", options_.advertise, storage_->port()});
  // The state is read before Plant so that the seed finds what an earlier run made. A file that
  // cannot be read ends the start here, with nothing planted.
  if (!options_.state_file.empty() && !Load()) {
    error_ = "cannot read the state file " + options_.state_file;
    return;
  }
  if (seed_) {
    seed_->Plant();
    // A seeded server also offers a discovery page of its own.
    api_->SetDiscoveryWebsite("http://" + options_.advertise + ":" + std::to_string(http_->port()) +
                              kDiscoveryPagePath);
  }
}

// After the two stops, the members go in reverse order of declaration, from http_ back to im_, so
// each service is gone before the IM server it was built on.
DevServer::~DevServer() {
  // Nothing is served while the services and the state go.
  http_->Stop();
  im_->Stop();
}

// Reads the servers' own ports, so it is for a server whose ok() is true. The first line names the
// address listened on, the others the advertised host that clients are to use.
std::string DevServer::Banner() const {
  const std::string& host = options_.advertise;
  std::string text =
      options_.loopback()
          ? "listening on " + options_.listen + " only (loopback): other machines cannot reach it"
          : "listening on " + options_.listen +
                ", NOT loopback only: other machines can reach it (answers name " + host + ")";
  text += "\nApp API   http://" + host + ":" + std::to_string(http_->port()) + "/app-api/quorvel/";
  text += "\nIM route  " + host + ":" + std::to_string(im_->short_port());
  text += "\nIM link   " + host + ":" + std::to_string(im_->long_port());
  text += "\nstorage   " + host + ":" + std::to_string(storage_->port());
  text += "\nlogs      uploaded logs are kept in " + api_->log_folder();
  text += "\nstate     " + (options_.state_file.empty() ? std::string("in memory only")
                                                        : "kept in " + options_.state_file);
  if (seed_) {
    text += "\nseed      log in as";
    for (const char* mobile : kSeedMobiles) text += std::string(" ") + mobile;
  }
  if (!options_.fixed_code.empty()) text += "\ncodes     every SMS code is the fixed one";
  return text;
}

// Tests the path's beginning, the discovery page first. What matches neither prefix, and any
// method other than GET, goes on to the App API.
HttpResponse DevServer::Serve(const HttpRequest& request) {
  if (request.method == "GET" && request.path.rfind(kDiscoveryPagePath, 0) == 0) {
    return DiscoveryPage(request.path);
  }
  const std::string media = "/media/";
  // The rest after the prefix is the storage key: "/media/abc" asks Media for "abc".
  if (request.path.rfind(media, 0) == 0 && request.method == "GET") {
    return Media(request.path.substr(media.size()));
  }
  return api_->Handle(request);
}

// Any path other than the exact article path gets the front page, which links to that article.
HttpResponse DevServer::DiscoveryPage(const std::string& path) {
  HttpResponse response;
  response.content_type = "text/html; charset=utf-8";
  const bool article = path == std::string(kDiscoveryPagePath) + "/welcome";
  const std::string title = article ? "欢迎来到 Quorvel" : "Quorvel 发现";
  const std::string body = article ? "<p>这是开发服务器的一篇示例文章。🎉</p>"
                                   : "<h1>Quorvel 发现</h1><p>开发服务器提供的发现页。</p>"
                                     "<p><a id='welcome' href='" +
                                         std::string(kDiscoveryPagePath) +
                                         "/welcome'>欢迎来到 Quorvel</a></p>";
  response.body =
      "<!doctype html><html><head><meta charset='utf-8'>"
      "<meta name='viewport' content='width=device-width'><title>" +
      title + "</title></head><body style='font-family:sans-serif;margin:24px'>" + body +
      "</body></html>";
  return response;
}

// Goes through the uploads in order and serves the first with this key. Uploads without a key are
// passed over, so a bare "/media/" ends in the 404 answer.
HttpResponse DevServer::Media(const std::string& key) {
  for (const qtest::StorageTestServer::Upload& upload : storage_->uploads()) {
    if (upload.key.empty() || upload.key != key) continue;
    HttpResponse response;
    response.content_type =
        upload.file_type.empty() ? "application/octet-stream" : upload.file_type;
    response.body = upload.file;
    return response;
  }
  return Envelope(404, kCodeNotFound, "文件不存在");
}

// The argument is evaluated first, so the App API already holds the new version when the event
// goes out.
void DevServer::PublishVersion(const std::string& version) {
  http_->Publish(kVersionStream, api_->SetLatestVersion(version));
}

void DevServer::PublishDiscovery(const std::string& url) {
  http_->Publish(kDiscoveryStream, api_->SetDiscoveryWebsite(url));
}

// The last uid and the messages are taken within one Update, so they belong to the same moment.
// Message bytes are binary and JSON strings must be UTF-8, hence the Base64.
Json DevServer::StateJson() {
  Json messages = Json::object();
  int64_t last_uid = 0;
  im_->Update([&](ImServerState& state) {
    last_uid = state.last_uid();
    for (const auto& [user, kept] : state.all_messages()) {
      Json list = Json::array();
      for (const qtest::im::ImStoredMessage& m : kept) {
        list.push_back({{"uid", m.uid}, {"bytes", qtest::im::Base64Encode(m.bytes)}});
      }
      messages[user] = list;
    }
  });
  return {{"format", 1},
          {"app", api_->state().ToJson()},
          {"im", {{"lastUid", last_uid}, {"messages", messages}}},
          {"devIm", dev_im_->ToJson()}};
}

bool DevServer::Save() {
  if (options_.state_file.empty()) return true;
  // The replace handler puts a substitute character for invalid UTF-8, where the default would
  // throw.
  std::string text = StateJson().dump(1, ' ', false, Json::error_handler_t::replace) + "\n";
  if (text == saved_) return true;
  if (!WriteWhole(options_.state_file, text)) return false;
  // Set only after a successful write, so a failed one is tried again at the next Save even if
  // nothing changed in between.
  saved_ = text;
  return true;
}

bool DevServer::Load() {
  std::ifstream in(options_.state_file, std::ios::binary);
  // No file yet: the first save makes it.
  if (!in.is_open()) return access(options_.state_file.c_str(), F_OK) != 0;
  std::stringstream text;
  text << in.rdbuf();
  // With false as the last argument a syntax error gives a discarded value instead of an
  // exception. A missing format counts as 0 and is refused like any other than 1.
  Json json = Json::parse(text.str(), nullptr, false);
  if (json.is_discarded() || !json.is_object() || json.value("format", 0) != 1) return false;
  try {
    std::optional<AppApiState> app = AppApiState::FromJson(json.at("app"));
    if (!app) return false;
    const Json& im = json.at("im");
    int64_t last_uid = im.at("lastUid").get<int64_t>();
    // Messages are collected here first and added to the IM state only once the whole file has
    // been decoded, so a bad entry near the end does not leave half the messages in place.
    std::vector<std::tuple<std::string, int64_t, std::string>> kept;
    for (const auto& [user, list] : im.at("messages").items()) {
      for (const Json& m : list) {
        std::optional<std::string> bytes =
            qtest::im::Base64Decode(m.at("bytes").get<std::string>());
        if (!bytes) return false;
        kept.emplace_back(user, m.at("uid").get<int64_t>(), *bytes);
      }
    }
    // A file from before the IM side kept its own model has none.
    if (json.contains("devIm") && !dev_im_->Load(json.at("devIm"))) return false;
    api_->Restore(*app);
    im_->Update([&](ImServerState& state) {
      for (const auto& [user, uid, bytes] : kept) state.AddMessage(user, uid, bytes);
      // The counter is saved apart from the messages, so it comes back even when no message was
      // kept.
      state.RaiseLastUid(last_uid);
    });
  } catch (const Json::exception&) {
    return false;
  }
  // Taken from the restored state and not from the file's text, so the next Save compares like
  // with like and writes only if something changed since the load.
  saved_ = StateJson().dump(1, ' ', false, Json::error_handler_t::replace) + "\n";
  return true;
}

}  // namespace devserver
