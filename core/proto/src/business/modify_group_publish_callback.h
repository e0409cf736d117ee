// The answer of a group field change: the server has applied it, so the
// stored group takes the new value too; a group the store cannot change
// (not stored, or a value the store refuses) is reported as -100001.
#ifndef CORE_PROTO_SRC_BUSINESS_MODIFY_GROUP_PUBLISH_CALLBACK_H_
#define CORE_PROTO_SRC_BUSINESS_MODIFY_GROUP_PUBLISH_CALLBACK_H_

#include <cstddef>
#include <string>

#include "core/proto/src/business/general_operation_publish_callback.h"

namespace core::stn {

class ModifyGroupPublishCallback : public GeneralOperationPublishCallback {
 public:
  ModifyGroupPublishCallback(GeneralOperationCallback* callback, const std::string& groupId,
                             int type, const std::string& newValue)
      : GeneralOperationPublishCallback(callback),
        group_id_(groupId),
        type_(type),
        new_value_(newValue) {}

 protected:
  ~ModifyGroupPublishCallback() override = default;
  bool ApplyAnswer(const unsigned char* data, size_t len) override;

 private:
  std::string group_id_;
  int type_;
  std::string new_value_;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_BUSINESS_MODIFY_GROUP_PUBLISH_CALLBACK_H_
