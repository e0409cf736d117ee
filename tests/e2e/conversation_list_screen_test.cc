// The conversations tab end to end: a new person logs in to the dev server
// started with its seed, one of the seeded people writes to them, and the
// first tab lists that conversation, read into the real store from the long
// link, at the top with the text as its preview.
#include <string>
#include <vector>

#include "Quorvel/ConversationList/ConversationViewController.h"
#include "Quorvel/ConversationList/QuorvelConversationCell.h"
#include "tests/e2e/app_dev_server_session.h"
#include "tests/support/im_server/im_schema.h"
#include "tools/dev_server/dev_seed.h"

namespace {

using namespace platform::uikit;

class ConversationListDevServer : public AppDevServerSession {
 protected:
  ConversationListDevServer() : AppDevServerSession(/*seed=*/true) {}
};

TEST_F(ConversationListDevServer, AfterLoginTheListShowsAConversationASeededPersonStarts) {
  ASSERT_NO_FATAL_FAILURE(startAndLogIn("13700000011"));
  ASSERT_TRUE(driver_.exists(ConversationViewController::kTableIdentifier));
  ASSERT_TRUE(PumpUntil([&] { return store_->connectionState.get() == "正常连接"; }))
      << store_->connectionState.get();

  // The state is a copy: the id is taken out of it.
  const devserver::AppApiState accounts = server_->api().state();
  const devserver::DevAccount* seeded = accounts.FindByMobile(devserver::kSeedMobiles[0]);
  ASSERT_NE(seeded, nullptr);
  const std::string linId = seeded->user_id;
  const std::string me = store_->loginSession.get()->userId;
  qtest::im::PbMessage conversation("Conversation");
  conversation.Set("conversation_type", int64_t{0})
      .Set("target_id", me)
      .Set("conversation_line", int64_t{0});
  qtest::im::PbMessage content("MessageContent");
  content.Set("content_type", int64_t{1})
      .Set("searchable_content", std::string("今晚一起吃饭吗？"));
  qtest::im::PbMessage message("Message");
  message.Set("conversation", conversation).Set("sender_user_id", linId).Set("content", content);
  server_->dev_im().messages().Post(message, {linId, me});

  const std::string key = "0:" + linId;
  const auto keys = [&] {
    std::vector<std::string> shown;
    for (const auto& item : store_->conversations.get()) shown.push_back(item.id());
    return shown;
  };
  // The bridge batches what the link brings; its delays run on the clock.
  ASSERT_TRUE(qtest::WaitUntil([&] {
    driver_.advance(0.1);
    const std::vector<std::string> shown = keys();
    return !shown.empty() && shown.front() == key;
  })) << ::testing::PrintToString(keys())
      << " in the bridge: " << bridge_->loadConversations().size();

  auto table = std::dynamic_pointer_cast<UITableView>(
      driver_.find(ConversationViewController::kTableIdentifier));
  ASSERT_TRUE(table);
  ASSERT_TRUE(PumpUntil([&] { return table->numberOfRowsInSection(0) >= 1; }));
  // The seeded server greets a newcomer from the same person, so the row may
  // first show the greeting; the newer message then takes its preview.
  const auto topCell = [&] {
    return std::dynamic_pointer_cast<QuorvelConversationCell>(table->cellForRowAt({0, 0}));
  };
  ASSERT_TRUE(qtest::WaitUntil([&] {
    driver_.advance(0.1);
    auto cell = topCell();
    return cell && cell->previewLabel()->text() == "今晚一起吃饭吗？";
  })) << (topCell() ? topCell()->previewLabel()->text() : std::string("no cell"));
  auto cell = topCell();
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->titleLabel()->text(), store_->displayNameForUser(linId));
  EXPECT_FALSE(driver_.exists("conversation.emptyState"));
  EXPECT_EQ(driver_.text("connectionState"), "已连接");
  driver_.keepScreenshot("conversation-list-dev-server");
}

}  // namespace

// Qt paints and lays text out on a thread pool of its own; its libraries are
// not built for the race checker, which then sees their hand-offs as races.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libQt6Core.so\nrace:libQt6Gui.so\nrace:libQt6Widgets.so\n";
}
