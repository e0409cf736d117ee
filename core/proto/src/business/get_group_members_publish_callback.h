// The answer of a member pull, reported through the callback hub's group
// member notifications: every member of the answer is stored (removed ones
// too, for their update time) in one transaction, and the members that are
// not removed are reported. A failed store or an answer that cannot be decoded
// is reported as -100001. Made on the heap for one publish; it deletes itself
// in its one call.
#ifndef CORE_PROTO_SRC_BUSINESS_GET_GROUP_MEMBERS_PUBLISH_CALLBACK_H_
#define CORE_PROTO_SRC_BUSINESS_GET_GROUP_MEMBERS_PUBLISH_CALLBACK_H_

#include <cstddef>
#include <string>

#include "core/proto/src/business/mqtt_publish_callback.h"

namespace core::stn {

class GetGroupMembersPublishCallback : public MQTTPublishCallback {
 public:
  explicit GetGroupMembersPublishCallback(const std::string& groupId) : group_id_(groupId) {}

  void onPublished(const unsigned char* data, size_t len) override;
  void onPublishFailure(int errorCode) override;

 protected:
  // Only the object itself deletes itself.
  ~GetGroupMembersPublishCallback() override = default;

 private:
  std::string group_id_;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_BUSINESS_GET_GROUP_MEMBERS_PUBLISH_CALLBACK_H_
