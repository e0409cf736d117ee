// Contents another account may send with their fields missing, empty,
// negative or huge, converted by the native bridge as received messages are
// and drawn in the conversation's rows: every row shows something a person
// can read, never a class name, empty quotes, raw JSON or an impossible
// number.
#include <limits>

#include "Quorvel/Conversation/ChatViewControllerTestSession.h"
#include "Quorvel/MessageViews/QuorvelMessageCell.h"
#include "Quorvel/Model/QuorvelAudioMessageContent.h"
#include "Quorvel/Model/QuorvelCallContents.h"
#include "Quorvel/Model/QuorvelFileMessageContent.h"
#include "Quorvel/Model/QuorvelGroupNotificationContents.h"
#include "Quorvel/Model/QuorvelRichNotificationMessageContent.h"
#include "Quorvel/Model/QuorvelScheduleMessageContent.h"
#include "Quorvel/Model/QuorvelUnknownMessageContent.h"
#include "Quorvel/NativeBridge/QuorvelNativeIMBridge.h"
#include "platform/uikit/label.h"
#include "tests/support/fake_failure_capture.h"

namespace {

using namespace platform::uikit;
using Kind = QuorvelMessageContentKind::Case;

// Every text the labels under |view| show, hidden ones left out.
void ShownTexts(const UIView& view, std::vector<std::string>& out) {
  // A hidden view returns before its subviews are visited, so a label that is not itself hidden
  // but sits inside a hidden container is left out as well.
  if (view.isHidden()) return;
  if (const auto* label = dynamic_cast<const UILabel*>(&view)) {
    // Empty labels add no entry, because the rows are later compared as whole lists and an unused
    // label would otherwise count as an extra "".
    if (!label->text().empty()) out.push_back(label->text());
  }
  // Depth first, in subview order: the order of the texts expected below is that of the cell's
  // view tree, not of positions on screen.
  for (const auto& child : view.subviews()) ShownTexts(*child, out);
}

// Goes through decode() instead of setting fields, because the size travels as text and has to be
// parsed. "50" ends up as "50 B" in the row, while "100000000000000000000" is beyond the int64_t
// maximum of about 9.2 * 10^18 and the row shows "文件" in place of a size.
std::shared_ptr<QuorvelFileMessageContent> ReceivedFile(std::string name, std::string size) {
  auto payload = std::make_shared<QuorvelMediaMessagePayload>();
  payload->contentType = 5;
  payload->searchableContent = std::move(name);
  payload->content = std::move(size);
  auto file = std::make_shared<QuorvelFileMessageContent>();
  file->decode(payload);
  return file;
}

class ChatHostileContentsTest : public ChatScreenSession {
 protected:
  // PhoneWindow() is static because it runs to make the base's argument, before the base or any
  // member of this class exists.
  ChatHostileContentsTest() : ChatScreenSession(PhoneWindow()) {
    QuorvelNativeIMBridge::Services services;
    services.diagnostics = std::make_shared<FakeFailureCapture>();
    services.notificationCenter = &center_;
    bridge_ = QuorvelNativeIMBridge::create(std::move(services));
  }
  static ChatScreenSetup PhoneWindow() {
    ChatScreenSetup setup;
    setup.phoneWindow = true;
    return setup;
  }

  // |content| received from bob in the private conversation with him.
  std::shared_ptr<QuorvelMessage> Received(std::shared_ptr<QuorvelMessageContent> content) {
    auto m = std::make_shared<QuorvelMessage>();
    m->conversation = QuorvelConversation::initWithConversationType(0, "bob", 0);
    m->fromUser = "bob";
    m->direction = 1;
    m->status = 5;
    // The counter is raised here, before the two lines that use it. The first message gets id 1,
    // uid 1001 and a time one second past the base, the tenth ten seconds past it, so every row
    // falls within the same minute and can expect the same "09:00".
    m->messageId = ++lastId_;
    m->messageUid = 1000 + lastId_;
    m->serverTime = 1741568400000 + lastId_ * 1000;
    m->content = std::move(content);
    return m;
  }

  // The texts the row of |messageId| shows, scrolled into view.
  std::vector<std::string> rowTexts(int64_t messageId) {
    std::vector<std::string> texts;
    const NSIndexPath path = pathOf(messageId);
    // An unknown message or a failed scroll gives an empty list. The caller notices, since its
    // expected list holds at least the time.
    if (path.row < 0 || !driver_.scrollToRow("messageList", path)) return texts;
    // The table hands out cells for rows on screen, so the scroll has to come to rest before the
    // cell is asked for.
    settle();
    auto cell = screen_->tableView()->cellForRowAt(path);
    if (cell) ShownTexts(*cell, texts);
    return texts;
  }

  // The bridge receives this member's address. Declared before bridge_, it is destroyed after the
  // fixture has let go of the bridge.
  platform::foundation::NotificationCenter center_;
  std::shared_ptr<QuorvelNativeIMBridge> bridge_;
  int64_t lastId_ = 0;
};

// Makes a failed comparison readable: {"通知", "09:00"} becomes "通知 | 09:00".
std::string Joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& t : texts) out += (out.empty() ? "" : " | ") + t;
  return out;
}

TEST_F(ChatHostileContentsTest, EveryRowShowsWhatAPersonCanRead) {
  auto created = std::make_shared<QuorvelCreateGroupNotificationContent>();
  created->groupName = "";
  auto renamed = std::make_shared<QuorvelChangeGroupNameNotificationContent>();
  renamed->operatorUserId = "bob";
  auto call = std::make_shared<QuorvelCallStartMessageContent>();
  auto invitation = std::make_shared<QuorvelCallAddParticipantMessageContent>();
  invitation->audioOnly = true;
  auto unknown = std::make_shared<QuorvelUnknownMessageContent>();
  unknown->originalType = 9999;
  auto rich = std::make_shared<QuorvelRichNotificationMessageContent>();
  // A well-formed JSON object where a title belongs. The row has to fall back to its fixed words,
  // and the "{" among the forbidden fragments would catch any part of the object's start.
  rich->title = R"({"template":"order","fields":[1,2]})";
  auto voice = std::make_shared<QuorvelAudioMessageContent>();
  // One more than a 32-bit signed integer holds; int64_t{1} makes the shift itself 64 bits wide.
  voice->duration = int64_t{1} << 31;
  auto schedule = std::make_shared<QuorvelScheduleMessageContent>();
  schedule->schedule =
      QuorvelSchedule{"s1", "周会", std::numeric_limits<int64_t>::max(), std::nullopt, "", ""};

  struct Case {
    const char* name;
    std::shared_ptr<QuorvelMessageContent> content;
    Kind kind;
    std::vector<std::string> shown;  // in the row, in this order, before its time
  } cases[] = {
      {"an empty group creation", created, Kind::system, {"系统消息"}},
      {"a rename to nothing", renamed, Kind::system, {"系统消息"}},
      {"a call without a call", call, Kind::call, {"通话"}},
      {"an invitation to no call", invitation, Kind::system, {"系统消息"}},
      {"an unknown type", unknown, Kind::custom, {"自定义消息", "未知类型消息(9999)"}},
      {"a notice of raw JSON", rich, Kind::richNotification, {"通知", "通知内容"}},
      {"a small file",
       ReceivedFile("route-notes.txt", "50"),
       Kind::file,
       {"route-notes.txt", "50 B"}},
      {"a file of 10^20 bytes",
       ReceivedFile("../../../../tmp/owned", "100000000000000000000"),
       Kind::file,
       {"owned", "文件"}},
      {"a voice of 2^31 seconds", voice, Kind::audio, {"00:00", "1x"}},
      {"a schedule starting at the end of time", schedule, Kind::schedule, {"周会"}},
  };
  std::vector<std::shared_ptr<QuorvelMessage>> received;
  for (const Case& c : cases) received.push_back(Received(c.content));
  std::vector<QuorvelDisplayMessage> rows = bridge_->makeDisplayMessages(received, 0, 0);
  // Fatal, because the loop below pairs rows[i] with cases[i] and would read past the end if the
  // bridge dropped a message.
  ASSERT_EQ(rows.size(), std::size(cases));
  open(Conversation(0, "bob"), rows);

  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rows[i].contentKind.kind(), c.kind);
    const std::vector<std::string> texts = rowTexts(rows[i].messageId);
    std::vector<std::string> expected = c.shown;
    expected.push_back("09:00");
    // Comparing the whole list also catches a label too many or two labels in the wrong order.
    EXPECT_EQ(texts, expected) << Joined(texts);
    for (const std::string& text : texts) {
      // Traces of particular slips: 2^31 seconds divided by 60 is 35791394 minutes, 50 bytes
      // divided by 1024 rounds to "0.0 KB", "用户<>" is a user name built around an empty id, and
      // "月" would be a month worked out from the schedule's impossible start.
      for (const char* never : {"Quorvel", "用户<>", "\"\"", "{", "0.0 KB", "35791394", "月"}) {
        EXPECT_EQ(text.find(never), std::string::npos) << text;
      }
    }
  }
  ASSERT_TRUE(driver_.scrollToRow("messageList", pathOf(rows[0].messageId)));
  settle();
  EXPECT_FALSE(driver_.keepScreenshot("chat-hostile-rows-top").empty());
  ASSERT_TRUE(driver_.scrollToRow("messageList", pathOf(rows.back().messageId)));
  settle();
  EXPECT_FALSE(driver_.keepScreenshot("chat-hostile-rows-bottom").empty());
}

}  // namespace
