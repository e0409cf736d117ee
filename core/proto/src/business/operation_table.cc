/*
 * Binds each table entry to the function of the same name at compile time, so Operations() only
 * hands out a reference to constant data. The designated initialisers must keep the order of the
 * struct's fields, and an entry left out here would be a null pointer.
 */
#include "core/proto/src/business/operation_table.h"

#include "core/proto/src/business/group_operations.h"
#include "core/proto/src/business/message_operations.h"
#include "core/proto/src/business/user_operations.h"

namespace core::stn {
namespace {

// Constant-initialised, so it is complete before any static constructor runs.
constexpr OperationTable kOperationTable = {
    .SendMessage = &SendMessage,
    .CreateGroup = &CreateGroup,
    .AddMembers = &AddMembers,
    .KickoffMembers = &KickoffMembers,
    .QuitGroup = &QuitGroup,
    .DismissGroup = &DismissGroup,
    .PullGroupInfo = &PullGroupInfo,
    .ModifyGroupInfo = &ModifyGroupInfo,
    .ModifyGroupAlias = &ModifyGroupAlias,
    .PullGroupMembers = &PullGroupMembers,
    .TransferGroup = &TransferGroup,
    .PullUserInfo = &PullUserInfo,
};

}  // namespace

const OperationTable& Operations() { return kOperationTable; }

}  // namespace core::stn
