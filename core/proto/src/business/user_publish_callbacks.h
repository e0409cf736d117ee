// The answer handlers of the user and friend requests. Each is made on the
// heap for one publish and deletes itself in its one call, after reporting.
#ifndef CORE_PROTO_SRC_BUSINESS_USER_PUBLISH_CALLBACKS_H_
#define CORE_PROTO_SRC_BUSINESS_USER_PUBLISH_CALLBACKS_H_

#include <cstddef>
#include <string>

#include "core/proto/src/business/general_operation_publish_callback.h"
#include "core/proto/src/business/mqtt_publish_callback.h"
#include "core/proto/src/business/result_callbacks.h"
#include "core/proto/src/event_callbacks.h"

namespace core::stn {

// "US": the users found, with the keyword and page that were asked (the
// answer does not repeat them). Nothing is stored.
class TSearchUserCallback : public MQTTPublishCallback {
 public:
  TSearchUserCallback(SearchUserCallback* callback, const std::string& keyword, int page)
      : callback_(callback), keyword_(keyword), page_(page) {}
  void onPublished(const unsigned char* data, size_t len) override;
  void onPublishFailure(int errorCode) override;
  // Ends the caller's wait with kErrorCodeCanceled.
  void onPublishCanceled() override;

 private:
  ~TSearchUserCallback() override = default;

  SearchUserCallback* callback_;
  std::string keyword_;
  int page_;
};

// "FDL": removes the stored friend row.
class DeleteFriendPublishCallback : public GeneralOperationPublishCallback {
 public:
  DeleteFriendPublishCallback(GeneralOperationCallback* callback, const std::string& userId)
      : GeneralOperationPublishCallback(callback), user_id_(userId) {}

 private:
  ~DeleteFriendPublishCallback() override = default;
  bool ApplyAnswer(const unsigned char* data, size_t len) override;

  std::string user_id_;
};

// "FALS": stores the alias; a user who is neither friend nor black-listed
// gets a row of state 1 to keep it.
class FriendAliasPublishCallback : public GeneralOperationPublishCallback {
 public:
  FriendAliasPublishCallback(GeneralOperationCallback* callback, const std::string& userId,
                             const std::string& alias)
      : GeneralOperationPublishCallback(callback), user_id_(userId), alias_(alias) {}

 private:
  ~FriendAliasPublishCallback() override = default;
  bool ApplyAnswer(const unsigned char* data, size_t len) override;

  std::string user_id_;
  std::string alias_;
};

// "BLU": stores black-listed (2), or, when the black-listing is lifted, the
// state the user had when the request was made: friend (0) or not (1).
class BlackListPublishCallback : public GeneralOperationPublishCallback {
 public:
  BlackListPublishCallback(GeneralOperationCallback* callback, const std::string& userId,
                           bool black, bool wasFriend)
      : GeneralOperationPublishCallback(callback),
        user_id_(userId),
        black_(black),
        was_friend_(wasFriend) {}

 private:
  ~BlackListPublishCallback() override = default;
  bool ApplyAnswer(const unsigned char* data, size_t len) override;

  std::string user_id_;
  bool black_;
  bool was_friend_;
};

// "UPUI": the users of the results whose code is 0, in answer order.
class GetUserInfoPublishCallback : public MQTTPublishCallback {
 public:
  explicit GetUserInfoPublishCallback(GetUserInfoCallback* callback) : callback_(callback) {}
  void onPublished(const unsigned char* data, size_t len) override;
  void onPublishFailure(int errorCode) override;
  // Ends the caller's wait with kErrorCodeCanceled.
  void onPublishCanceled() override;

 private:
  ~GetUserInfoPublishCallback() override = default;

  GetUserInfoCallback* callback_;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_BUSINESS_USER_PUBLISH_CALLBACKS_H_
