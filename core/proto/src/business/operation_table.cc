#include "core/proto/src/business/operation_table.h"

#include "core/proto/src/business/user_operations.h"

namespace core::stn {
namespace {

// Constant-initialised, so it is complete before any static constructor runs.
constexpr OperationTable kOperationTable = {
    .SendMessage = nullptr,
    .CreateGroup = nullptr,
    .AddMembers = nullptr,
    .KickoffMembers = nullptr,
    .QuitGroup = nullptr,
    .DismissGroup = nullptr,
    .PullGroupInfo = nullptr,
    .ModifyGroupInfo = nullptr,
    .ModifyGroupAlias = nullptr,
    .PullGroupMembers = nullptr,
    .TransferGroup = nullptr,
    .PullUserInfo = &PullUserInfo,
};

}  // namespace

const OperationTable& Operations() { return kOperationTable; }

}  // namespace core::stn
