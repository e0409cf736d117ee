// The dev server's App API under "/app-api/quorvel/": a small model of the
// product's service, written from what its client sends and expects.
//  - "auth/send-code" makes a one-time code for the mobile number (the fixed
//    code when one is set) and hands it to the delivery hook, the stand-in
//    for the text message; "auth/login" takes it once, within five minutes
//    and five tries, makes the account on first use, enrols it with the IM
//    server and answers the user id, the IM token and the route service.
//  - A login answers with a session cookie (random, HttpOnly, for the App
//    API's path, 30 days), as the client's HTTP session keeps and sends back
//    the cookies a server sets. Every other request acts for the user of the
//    session its cookie names; one without a cookie of a live session is
//    answered as not signed in (envelope code 2001 "请先登录", and on the
//    event streams, whose body the client does not read on a refusal, HTTP
//    401), never for another user.
//  - Every answer is an envelope {"code","message","result"}; a request that
//    does not parse, names an unknown path or uses another method gets one
//    with a code other than 0, as does a refused one.
// Thread-safe: the server's thread handles requests while the console
// changes the version or the discovery page.
#ifndef TOOLS_DEV_API_APP_API_SERVICE_H_
#define TOOLS_DEV_API_APP_API_SERVICE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "tools/dev_api/app_api_state.h"
#include "tools/dev_api/http_request.h"
#include "tools/dev_api/http_response.h"
#include "tools/dev_api/log_upload_store.h"

namespace devserver {

// The session cookie a login sets.
inline constexpr char kSessionCookie[] = "quorvel_session";
inline constexpr int64_t kSessionLifetimeMs = int64_t{30} * 24 * 3600 * 1000;

// Names of the two event streams (HttpResponse::stream).
inline constexpr char kVersionStream[] = "versions";
inline constexpr char kDiscoveryStream[] = "discovery";

// Business codes of refusals; 0 is success.
enum AppApiCode : int {
  kCodeBadRequest = 400,
  kCodeNotFound = 404,
  kCodeBadMethod = 405,
  kCodeTooLarge = 413,
  kCodeWrongCode = 1001,
  kCodeCodeExpired = 1002,
  kCodeTooManyTries = 1003,
  kCodeNotLoggedIn = 2001,
  kCodeNoSuchStory = 2002,
  kCodeNotYourStory = 2003,
  kCodeNoLogFiles = 3001,
  kCodeLogNotSaved = 3002,
};

struct AppApiHooks {
  // Makes the IM server know |account|; gives the login token it accepts.
  std::function<std::string(const DevAccount&)> enroll;
  // Whether the IM server holds an accepted connection of the user.
  std::function<bool(const std::string& user_id)> online;
  // The text message: |code| is what the user types for |mobile|.
  std::function<void(const std::string& mobile, const std::string& code)> deliver_code;
  std::function<int64_t()> now_ms;
  // |n| random characters from [0-9a-f].
  std::function<std::string(size_t n)> random_hex;
};

struct AppApiSettings {
  // The IM route service the login answer names.
  std::string route_host = "127.0.0.1";
  int64_t route_port = 0;
  // Every code is this one when not empty (scripted runs).
  std::string fixed_code;
  std::string log_folder;
};

class AppApiService {
 public:
  AppApiService(AppApiHooks hooks, AppApiSettings settings);

  HttpResponse Handle(const HttpRequest& request);
  // The envelope for bytes that are no request of this server.
  static HttpResponse Reject(HttpReadStatus status);

  // The version the check offers from now on; gives the version event's data.
  std::string SetLatestVersion(const std::string& version);
  // A new discovery page (empty: none) and configuration version; gives the
  // discovery event's data.
  std::string SetDiscoveryWebsite(const std::string& url);

  const std::string& log_folder() const { return logs_.folder(); }
  bool logs_ok() const { return logs_.ok(); }

  // The kept state, and a count that grows with each change to it.
  AppApiState state() const;
  uint64_t revision() const;
  // Replaces the state; every account is enrolled with the IM server again.
  void Restore(const AppApiState& state);
  // The account of |mobile|, made (and enrolled) when there is none, as a
  // first login would; gives its user id.
  std::string AddAccount(const std::string& mobile);

 private:
  struct PendingCode {
    std::string code;
    int64_t expires_at = 0;
    int failures = 0;
  };
  using Json = nlohmann::json;

  HttpResponse SendCode(const Json& body);
  HttpResponse Login(const Json& body);
  HttpResponse DiscoveryConfig();
  HttpResponse CheckVersion(const HttpRequest& request);
  // Those below act for |me|, the user of the request's session.
  HttpResponse ListStories(const Json& body, const std::string& me);
  HttpResponse PublishStory(const Json& body, const std::string& me);
  HttpResponse StoryViewed(const Json& body, const std::string& me);
  HttpResponse DeleteStory(const Json& body, const std::string& me);
  HttpResponse OnlineStatus(const Json& body);
  HttpResponse OnlineStatuses(const Json& body);
  HttpResponse UploadLogs(const HttpRequest& request, const std::string& me);
  // The user of the session the request's cookie names (caller holds the
  // lock).
  std::optional<std::string> SignedInUser(const HttpRequest& request) const;

  // Keeps a new account with fresh secrets (caller holds the lock).
  const DevAccount* NewAccount(const std::string& mobile);
  Json StoryJson(const DevStory& story, const std::string& me) const;
  Json StatusJson(const std::string& user_id) const;

  AppApiHooks hooks_;
  AppApiSettings settings_;
  LogUploadStore logs_;

  mutable std::mutex mutex_;
  AppApiState state_;
  uint64_t revision_ = 0;
  std::map<std::string, PendingCode> codes_;
  std::optional<std::string> latest_version_;
  std::string published_at_;
  std::optional<std::string> website_;
  int64_t config_version_ = 1;
};

// The envelope texts the service answers with.
HttpResponse Envelope(int http_status, int code, const std::string& message,
                      const nlohmann::json& result = nullptr);

}  // namespace devserver

#endif  // TOOLS_DEV_API_APP_API_SERVICE_H_
