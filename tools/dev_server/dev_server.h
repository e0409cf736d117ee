// The local stand-in for the servers the app talks to, in one process: the
// App API (tools/dev_api) on one port, the IM test server (route service
// and long link) with its message, sync, settings and upload services and
// the dev server's users, friends, groups, chatrooms and channels
// (tools/dev_im), and the storage server that media uploads go to; uploaded
// media are served back under "/media/" on the App API's port, and a small
// discovery page under "/discovery" (a seeded server configures it). State lives
// in memory; with a state file, the accounts, the IM messages, the users,
// friends, groups, chatrooms and channels, and the stories are read at
// start and written whenever they changed (Save), so a restart keeps them.
#ifndef TOOLS_DEV_SERVER_DEV_SERVER_H_
#define TOOLS_DEV_SERVER_DEV_SERVER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tests/support/im_server/im_message_service.h"
#include "tests/support/im_server/im_settings_service.h"
#include "tests/support/im_server/im_sync_service.h"
#include "tests/support/im_server/im_test_server.h"
#include "tests/support/im_server/im_upload_service.h"
#include "tests/support/storage_test_server.h"
#include "tools/dev_api/app_api_service.h"
#include "tools/dev_api/http_server.h"
#include "tools/dev_api/request_log.h"
#include "tools/dev_im/dev_channel_service.h"
#include "tools/dev_im/dev_chatroom_service.h"
#include "tools/dev_im/dev_friend_service.h"
#include "tools/dev_im/dev_group_service.h"
#include "tools/dev_im/dev_im.h"
#include "tools/dev_im/dev_message_router.h"
#include "tools/dev_im/dev_user_service.h"
#include "tools/dev_server/dev_seed.h"
#include "tools/dev_server/dev_server_options.h"

namespace devserver {

// Where the dev server serves its discovery page (and one article below it).
inline constexpr char kDiscoveryPagePath[] = "/discovery";

class DevServer {
 public:
  // |console| gets the lines meant for the person running the server (the
  // SMS codes among them); |request_log| may be null.
  DevServer(const DevServerOptions& options, std::function<void(const std::string&)> console,
            std::FILE* request_log = nullptr);
  ~DevServer();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  // False when a port could not be bound or the state file not read; error()
  // says which.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // What the server says at start: where it listens and what it keeps.
  std::string Banner() const;

  uint16_t api_port() const { return http_->port(); }
  uint16_t route_port() const { return im_->short_port(); }
  uint16_t long_port() const { return im_->long_port(); }
  uint16_t storage_port() const { return storage_->port(); }
  qtest::im::ImTestServer& im() { return *im_; }
  DevIm& dev_im() { return *dev_im_; }
  AppApiService& api() { return *api_; }
  HttpServer& http() { return *http_; }

  // A new version or discovery page, announced on the event streams.
  void PublishVersion(const std::string& version);
  void PublishDiscovery(const std::string& url);

  // Writes the state file when the state changed since the last write;
  // true when nothing had to be written or the write succeeded.
  bool Save();

 private:
  HttpResponse Serve(const HttpRequest& request);
  HttpResponse Media(const std::string& key);
  HttpResponse DiscoveryPage(const std::string& path);
  nlohmann::json StateJson();
  bool Load();

  DevServerOptions options_;
  std::function<void(const std::string&)> console_;
  std::string error_;
  std::string saved_;  // the text last written to the state file

  std::unique_ptr<qtest::im::ImTestServer> im_;
  std::unique_ptr<qtest::im::ImMessageService> messages_;
  std::unique_ptr<qtest::im::ImSyncService> sync_;
  std::unique_ptr<qtest::im::ImSettingsService> settings_;
  std::unique_ptr<qtest::StorageTestServer> storage_;
  std::unique_ptr<qtest::im::ImUploadService> uploads_;
  std::unique_ptr<DevIm> dev_im_;
  std::unique_ptr<DevUserService> users_;
  std::unique_ptr<DevFriendService> friends_;
  std::unique_ptr<DevGroupService> groups_;
  std::unique_ptr<DevChatroomService> chatrooms_;
  std::unique_ptr<DevChannelService> channels_;
  std::unique_ptr<DevMessageRouter> router_;
  std::unique_ptr<DevSeed> seed_;
  std::unique_ptr<AppApiService> api_;
  std::unique_ptr<RequestLog> log_;
  std::unique_ptr<HttpServer> http_;
};

}  // namespace devserver

#endif  // TOOLS_DEV_SERVER_DEV_SERVER_H_
