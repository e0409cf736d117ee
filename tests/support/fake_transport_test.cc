/*
 * Runs the fake transport against a fake protocol, with no network below either. One test takes a
 * single task through its whole life: start, request, answer, end, and then a refused second end.
 * The other ends one task through ClearTasks and one through the fake's destruction, and checks
 * that the entries record their arguments and that StartTask is put back. The tests call the
 * core::stn entries just as production code would, then read the outcome from both sides: the
 * fake's records and the protocol's.
 */
#include "tests/support/fake_transport.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "core/stn/src/longlink_task_manager.h"
#include "core/stn/stn_logic.h"
#include "tests/support/fake_protocol.h"

namespace qtest {
namespace {

using core::stn::Task;

TEST(FakeTransportTest, RecordsStartsAndDrivesTheCallback) {
  FakeProtocol protocol;
  FakeTransport transport(protocol);
  Task first;
  first.cmdid = kCmdPublish;
  first.channel_select = core::stn::kChannelShort;
  first.user_context = &first;
  core::stn::StartTask(first);
  ASSERT_EQ(transport.started_count(), 1u);
  EXPECT_EQ(transport.task(0).taskid, first.taskid);
  EXPECT_TRUE(core::stn::HasTask(first.taskid));
  EXPECT_EQ(core::stn::GetTask(first.taskid).cmdid, static_cast<uint32_t>(kCmdPublish));

  FakeTransport::Request request = transport.Req2Buf(0);
  EXPECT_TRUE(request.ok);
  EXPECT_EQ(request.body, "fake/topic/" + std::to_string(first.taskid));

  transport.Answer(0, FakeTransport::SuccessAnswer("x"));
  ASSERT_EQ(protocol.answers().size(), 1u);
  // The length is spelled out because the first byte is zero, which would end a plain C string:
  // the two bytes are the success status 0 and the payload "x".
  EXPECT_EQ(protocol.answers()[0].body, std::string("\0x", 2));
  EXPECT_EQ(protocol.answers()[0].channel_select, core::stn::kChannelShort);
  FakeProtocol::TaskEnd end = protocol.TaskEndOf(first.taskid);
  EXPECT_EQ(end.err_type, core::stn::kEctOK);
  EXPECT_FALSE(transport.is_open(0));
  EXPECT_FALSE(core::stn::HasTask(first.taskid));

  // An ended task's object belongs to the callback: it is never driven again.
  EXPECT_NONFATAL_FAILURE(transport.OnTaskEnd(0, 0, 0), "has ended already");
  // Still one end, so the refused call above did not reach the protocol.
  EXPECT_EQ(protocol.TaskEndCount(first.taskid), 1u);
}

TEST(FakeTransportTest, ClearTasksAndTheDestructionEndOpenTasks) {
  FakeProtocol protocol;
  // Read before the fake is installed, so that the last line of the test can compare the entry
  // with it.
  void (*real_start)(const Task&) = core::stn::StartTask;
  Task cleared;
  Task left_open;
  {
    FakeTransport transport(protocol);
    core::stn::StartTask(cleared);
    core::stn::ClearTasks();
    EXPECT_EQ(transport.clear_tasks_count(), 1);
    EXPECT_EQ(protocol.TaskEndOf(cleared.taskid).err_code, core::stn::kEctLocalTaskClear);
    // Started after the clear and never answered, so this is the one task still open when the
    // inner scope closes.
    core::stn::StartTask(left_open);
    core::stn::SetShortLinkAddress(80, "");
    core::stn::SetLongLinkAddress("im.test", {1883}, "");
    core::stn::MakeSureLongLinkConnected();
    ASSERT_EQ(transport.short_link_addresses().size(), 1u);
    EXPECT_EQ(transport.short_link_addresses()[0].port, 80);
    ASSERT_EQ(transport.long_link_addresses().size(), 1u);
    EXPECT_EQ(transport.long_link_addresses()[0].host, "im.test");
    EXPECT_EQ(transport.make_sure_long_link_connected_count(), 1);
  }
  // The end exists only once the fake is destroyed; the protocol and both tasks are declared
  // outside the scope so that they outlive it.
  FakeProtocol::TaskEnd end = protocol.TaskEndOf(left_open.taskid);
  EXPECT_EQ(end.err_type, core::stn::kEctLocal);
  EXPECT_EQ(end.err_code, core::stn::kEctLocalTaskClear);
  EXPECT_EQ(core::stn::StartTask, real_start);
}

}  // namespace
}  // namespace qtest
