/*
 * Drives the store's text, picture, retry, forward and link sends against recorded IM service and
 * bridge calls, and checks what the user would see. A test starts a send, picks the recorded call
 * out of a log, answers it with succeed or fail, and then calls run(), because answers take effect
 * in queued main-loop work. The checks read the store's observed fields, and posts_ counts the
 * state notifications. Several tests end the session, or the store itself, between the send and
 * its answer, to show that a late answer changes nothing it no longer belongs to. The link tests
 * also load pages from a local HTTP server.
 */
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "Quorvel/APIClient/QuorvelClientError.h"
#include "Quorvel/AppShell/Loaders/QuorvelLinkPreviewLoader.h"
#include "Quorvel/Model/QuorvelTextMessageContent.h"
#include "gtest/gtest.h"
#include "tests/support/http_test_server.h"
#include "tests/support/session_store/sending_store_test.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace {

using Strings = std::vector<std::string>;

class TextSendTest : public SendingStoreTest {
 protected:
  // The text goes in through the draft because sendTextMessage takes no text of its own. That is
  // also why the tests look at the draft afterwards: a success empties it, and a refusal or
  // failure leaves it for another try.
  void sendDraft(const std::string& text, int64_t mentionType = 0, Strings ids = {},
                 std::optional<QuorvelQuotePreview> quote = std::nullopt) {
    store().draft.set(text);
    store().sendTextMessage(chat_, quote, mentionType, ids);
  }

  // Type 1 and target "g1" give the key "1:g1", under which the bridge's messages and the store's
  // lists are looked up below.
  const QuorvelConversationItem chat_ = Chat(1, "g1");
};

TEST_F(TextSendTest, BlankDraftSendsNothingAndShowsNothing) {
  // Space, newline and tab all count as blank. The send stops before the busy flag is raised, so
  // there is neither an error nor a post.
  sendDraft(" \n\t ");
  run();
  EXPECT_EQ(im().log.count("send"), 0u);
  EXPECT_FALSE(store().isWorking.get());
  EXPECT_EQ(store().errorMessage.get(), std::nullopt);
  EXPECT_EQ(posts_, 0);
}

TEST_F(TextSendTest, SendsTheTrimmedDraftWithMentionsOnlyForListedUsers) {
  struct Case {
    int64_t mentionType;
    Strings sentIds;
  };
  // The same two ids are passed in every case; type 1 sends them on, while types 2 and 0 send an
  // empty list.
  const std::vector<Case> cases = {{1, {"u2", "u3"}}, {2, {}}, {0, {}}};
  // No case answers its send, so the third one starts with two still open. An open send does not
  // block the next.
  for (const Case& c : cases) {
    sendDraft(" \n hello\n ", c.mentionType, {"u2", "u3"});
    auto content = sent<QuorvelTextMessageContent>();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->text, "hello");
    EXPECT_EQ(static_cast<int64_t>(content->mentionType), c.mentionType);
    EXPECT_EQ(content->mentionedUserIds, c.sentIds) << "mention type " << c.mentionType;
    EXPECT_EQ(content->quoteInfo, nullptr);
    auto conversation = im().log.last("send")->arg<std::shared_ptr<QuorvelConversation>>(0);
    EXPECT_EQ(conversation->conversationType, 1);
    EXPECT_EQ(conversation->targetId, "g1");
  }
}

TEST_F(TextSendTest, QuoteCarriesOnlyItsFourFields) {
  QuorvelQuotePreview quote;
  quote.messageUid = 901;
  quote.senderUserId = "u9";
  quote.senderDisplayName = "Nine";
  quote.messageDigest = "[图片]";
  quote.thumbnailData = "jpeg";
  quote.thumbnailURL = "https://example.test/t.jpg";
  sendDraft("see", 0, {}, quote);
  auto content = sent<QuorvelTextMessageContent>();
  ASSERT_NE(content, nullptr);
  ASSERT_NE(content->quoteInfo, nullptr);
  // Two fields change their names on the way: senderUserId arrives as userId and senderDisplayName
  // as userDisplayName.
  EXPECT_EQ(content->quoteInfo->messageUid, 901);
  EXPECT_EQ(content->quoteInfo->userId, "u9");
  EXPECT_EQ(content->quoteInfo->userDisplayName, "Nine");
  EXPECT_EQ(content->quoteInfo->messageDigest, "[图片]");
}

TEST_F(TextSendTest, RefusedWhileNotConnectedKeepingTheDraft) {
  // The connection state is a display string, and this value replaces the connected one, "正常连接",
  // that other tests set before sending.
  store().connectionState.set("正在连接");
  sendDraft("hello");
  run();
  EXPECT_EQ(store().errorMessage.get(), "IM 服务尚未连接");
  EXPECT_FALSE(store().isWorking.get());
  EXPECT_EQ(store().draft.get(), "hello");
  EXPECT_EQ(im().log.count("send"), 0u);
  // A refusal sets the error message but posts no state change, unlike a send that got under way.
  EXPECT_EQ(posts_, 0);
}

TEST_F(TextSendTest, FailuresShowTheirCodeAndKeepTheDraft) {
  // Without an IM service.
  bridge().im = nullptr;
  // There is no recorded call to answer here: the store itself ends the send with code -1. It does
  // so in a later task, so until run() the busy flag is up and only the start has been posted.
  sendDraft("hello");
  EXPECT_TRUE(store().isWorking.get());
  EXPECT_EQ(posts_, 1);
  run();
  EXPECT_EQ(store().errorMessage.get(), "消息发送失败（-1）");
  EXPECT_FALSE(store().isWorking.get());
  EXPECT_EQ(store().draft.get(), "hello");
  // One post for the start and one for the end.
  EXPECT_EQ(posts_, 2);

  // The IM service refuses: reported under the send's key, and the reload
  // shows the message as failed.
  bridge().im = &im();
  // This has to be in place before the answer, since the failure reloads the conversation from the
  // bridge. The last two arguments are outgoing and status; an outgoing message with status 2 is
  // listed among the failed ones.
  bridge().messagesByConversation["1:g1"] = {Message("message:3", 3, 100, true, 2)};
  sendDraft("hello");
  im().log.last("send")->fail(5);
  run();
  // The one code 5 shows up twice: in the text of the report and in the message for the user.
  RecordedCall* report = bridge().log.last("reportNetworkFailure");
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->arg<std::string>(0), "message_send");
  EXPECT_EQ(report->arg<std::string>(1), "Core send error=5");
  EXPECT_EQ(store().errorMessage.get(), "消息发送失败（5）");
  EXPECT_EQ(store().draft.get(), "hello");
  ASSERT_EQ(store().messagesByConversation.get().at("1:g1").size(), 1u);
  EXPECT_EQ(store().failedMessagesByConversation.get().at("1:g1").count("message:3"), 1u);
}

// The local store gives a chatroom's messages no row: what arrives while
// the room is closed, and what is sent into it, must still be there.
TEST_F(TextSendTest, AChatroomShowsWhatArrivedAndWasSentThoughNothingIsStored) {
  // The account is needed before the send, because the sent message is listed with the signed-in
  // user as its sender.
  signIn("me");
  // Replaces the bridge's conversion of raw messages. Ids are built from the uid, so uid 5 becomes
  // "uid:5" whether it came from the send's answer or from a pull, and a duplicate would be plain
  // to see.
  bridge().convertMessages = [](const std::vector<std::shared_ptr<QuorvelMessage>>& messages) {
    std::vector<QuorvelDisplayMessage> out;
    for (const auto& m : messages) {
      auto text = std::dynamic_pointer_cast<QuorvelTextMessageContent>(m->content);
      QuorvelDisplayMessage d = Message("uid:" + std::to_string(m->messageUid), 0, m->serverTime,
                                        m->direction == 0, m->status);
      d.messageUid = m->messageUid;
      d.senderUserId = m->fromUser.value_or("");
      d.text = text ? text->text.value_or("") : "";
      out.push_back(d);
    }
    return out;
  };
  // Builds a raw message for room "lobby" of type 2. Direction 0 means outgoing, and the status is
  // 1 for an own message and 5 for one received.
  const auto arrive = [&](int64_t uid, int64_t time, const std::string& from, bool mine) {
    auto m = std::make_shared<QuorvelMessage>();
    m->conversation = QuorvelConversation::initWithConversationType(2, "lobby", 0);
    m->content = std::make_shared<QuorvelTextMessageContent>("said " + std::to_string(uid));
    m->messageUid = uid;
    m->serverTime = time;
    m->fromUser = from;
    m->direction = mine ? 0 : 1;
    m->status = mine ? 1 : 5;
    return m;
  };
  const QuorvelConversationItem room = Chat(2, "lobby");
  // One list of strings checks order, identity and direction together. at() throws if the room has
  // no entry, so an empty list is told apart from a missing one.
  const auto shown = [&] {
    Strings ids;
    for (const auto& m : store().messagesByConversation.get().at("2:lobby")) {
      ids.push_back(m.id + (m.isOutgoing ? " out" : ""));
    }
    return ids;
  };

  // The room's history comes in as the join's pull, before the room opens.
  bridge().onMessagesReceived({arrive(1, 10, "zhou", false), arrive(2, 20, "lin", false)});
  run();
  // The bridge holds nothing under "2:lobby", so both messages can only come from what the store
  // kept when they arrived.
  store().loadMessages(room, std::nullopt, false, true);
  EXPECT_EQ(shown(), (Strings{"uid:1", "uid:2"}));

  // The room is now the open conversation. From here until the logout its list is checked after
  // run() alone, without another loadMessages for it.
  store().activeConversation.set(room);
  store().activeConversationId.set("2:lobby");
  store().draft.set("hi");
  store().sendTextMessage(room, std::nullopt, 0, {});
  run();
  // The pair carries the message's uid, 5, and its time, 50. The pull further down repeats both
  // values for the same message.
  im().log.last("send")->succeed(std::make_pair<int64_t, int64_t>(5, 50));
  run();
  EXPECT_EQ(shown(), (Strings{"uid:1", "uid:2", "uid:5 out"}));
  EXPECT_EQ(store().messagesByConversation.get().at("2:lobby").back().text, "hi");
  EXPECT_EQ(store().messagesByConversation.get().at("2:lobby").back().senderUserId, "me");

  // A later pull brings the own message back with another's: one copy.
  bridge().onMessagesReceived({arrive(5, 50, "me", true), arrive(6, 60, "zhou", false)});
  run();
  EXPECT_EQ(shown(), (Strings{"uid:1", "uid:2", "uid:5 out", "uid:6"}));

  // A conversation of another kind is not touched by the room's messages.
  bridge().messagesByConversation["1:g1"] = {};
  store().loadMessages(chat_, std::nullopt, false, true);
  // The entry exists but is empty: a load writes the list even when there is nothing to show, and
  // "1:g1" gets nothing from "2:lobby".
  EXPECT_TRUE(store().messagesByConversation.get().at("1:g1").empty());

  // The next account does not find them.
  store().logout();
  signIn("other");
  store().loadMessages(room, std::nullopt, false, true);
  EXPECT_TRUE(store().messagesByConversation.get().at("2:lobby").empty());
}

TEST_F(TextSendTest, SuccessEmptiesTheDraftAndListsTheStoredMessage) {
  sendDraft("hello");
  run();
  EXPECT_TRUE(store().messagesByConversation.get().empty()) << "nothing listed before the answer";
  // Stored between the send and its answer, as the success lists what a reload finds in the bridge
  // and not the draft's text.
  bridge().messagesByConversation["1:g1"] = {Message("message:4", 4, 100)};
  im().log.last("send")->succeed(std::make_pair<int64_t, int64_t>(77, 100));
  run();
  EXPECT_EQ(store().draft.get(), "");
  EXPECT_EQ(store().messagesByConversation.get().at("1:g1").size(), 1u);
  EXPECT_EQ(store().errorMessage.get(), std::nullopt);
  EXPECT_FALSE(store().isWorking.get());
  EXPECT_EQ(posts_, 2);
}

TEST_F(TextSendTest, IsWorkingLastsUntilTheLastOfTwoSends) {
  sendDraft("one");
  // The call is kept before the second send, because last("send") would afterwards return the
  // second one.
  RecordedCall* first = im().log.last("send");
  sendDraft("two");
  RecordedCall* second = im().log.last("send");
  first->succeed(std::make_pair<int64_t, int64_t>(1, 1));
  run();
  // The flag has to follow the number of open sends: two, then one after the first success, then
  // none after the second fails. A plain reset at the first answer would clear it too early.
  EXPECT_TRUE(store().isWorking.get()) << "the second send is still under way";
  second->fail(3);
  run();
  EXPECT_FALSE(store().isWorking.get());
}

// A send's answer that comes after its session ended belongs to nobody: the
// next user sees neither its failure nor its conversation, and his own
// sends keep the busy flag.
TEST_F(TextSendTest, AResultAfterTheSessionEndedTouchesNothingOfTheNextOne) {
  signIn("u1");
  sendDraft("from u1");
  RecordedCall* old = im().log.last("send");
  store().logout();
  signIn("u2");
  // A send is refused while not connected, so u2's session is given the connected state before it
  // sends.
  store().connectionState.set("正常连接");
  // A reload caused by u1's late failure would bring this failed record into u2's list, and the
  // check for an empty list would catch it.
  bridge().messagesByConversation["1:g1"] = {Message("message:3", 3, 100, true, 2)};
  sendDraft("from u2");
  RecordedCall* current = im().log.last("send");
  ASSERT_NE(old, current);
  // Counted just before the late answer, so that any load after this point must come from it.
  const size_t loads = bridge().log.count("loadMessages");

  old->fail(5);
  run();
  EXPECT_EQ(store().errorMessage.get(), std::nullopt);
  EXPECT_EQ(bridge().log.count("loadMessages"), loads);
  EXPECT_TRUE(store().messagesByConversation.get().empty());
  // The old answer must not be counted against the new session: u2 has one open send, and taking
  // u1's off would bring the flag down early.
  EXPECT_TRUE(store().isWorking.get()) << "u2's send is still under way";
  current->succeed(std::make_pair<int64_t, int64_t>(1, 1));
  run();
  EXPECT_FALSE(store().isWorking.get());
}

TEST_F(TextSendTest, AResultAfterLogoutLeavesNobodyBusy) {
  signIn("u1");
  sendDraft("hello");
  RecordedCall* call = im().log.last("send");
  store().logout();
  EXPECT_FALSE(store().isWorking.get()) << "the login screen is not kept busy";
  // Logout has already cleared the flag, so this answer has nothing left to end. It must not list
  // the conversation either.
  call->succeed(std::make_pair<int64_t, int64_t>(1, 1));
  run();
  EXPECT_FALSE(store().isWorking.get());
  EXPECT_TRUE(store().messagesByConversation.get().empty());
}

TEST_F(TextSendTest, ALoginMeanwhileLeavesTheSendShownAsWork) {
  sendDraft("hello");
  // login() takes no arguments; the number and the code are read from these two fields.
  store().mobile.set("13800000000");
  store().verificationCode.set("4321");
  store().login();
  run();
  // The login ends first, with a server status error. Its end must take down only its own share of
  // the work, as the send has not been answered.
  deps_.lastAPIClient()->log.last("login")->failWith(
      std::any(QuorvelClientError::serverStatus(502)));
  run();
  EXPECT_TRUE(store().isWorking.get()) << "the send is still under way";
  im().log.last("send")->succeed(std::make_pair<int64_t, int64_t>(1, 1));
  run();
  EXPECT_FALSE(store().isWorking.get());
}

TEST_F(TextSendTest, ResultAfterTheStoreIsGoneChangesNothing) {
  sendDraft("hello");
  RecordedCall* call = im().log.last("send");
  // The recorded call outlives the store and still holds its callbacks. They must cope with the
  // store being gone, so the single post is the one from the start.
  store_.reset();
  call->succeed(std::make_pair<int64_t, int64_t>(1, 1));
  run();
  EXPECT_EQ(posts_, 1);
}

// Every kind of work that answers into the session it started in: a media
// send, a retry of a text and of a picture, a forward. Started by u1, it
// answers (and reports upload progress) once u2 is signed in into the same
// conversation; u2 sees none of it.
class EndedSessionTest : public SendingStoreTest {
 protected:
  // The member initialisers have run by now, so photo_ is set. EXPECT is used because gtest's
  // ASSERT macros return from the function and cannot be used in a constructor.
  EndedSessionTest() { EXPECT_TRUE(qtest::WriteFileText(photo_, "jpeg")); }

  // Text and file path are both filled in, so the content kind alone decides the retry's route:
  // text goes to the IM service's send, an image to the bridge's sendImageFile.
  QuorvelDisplayMessage failed(QuorvelMessageContentKind::Case kind) {
    QuorvelDisplayMessage record = Message("message:7", 7, 100, true, 2);
    record.contentKind = kind;
    record.text = "again";
    record.mediaFilePath = photo_;
    return record;
  }

  const QuorvelConversationItem chat_ = Chat(1, "g1");
  qtest::TempDir dir_{"store_ended_session"};
  // Must stay declared after dir_, since its initialiser reads the directory's path and members
  // are initialised in order of declaration.
  const std::string photo_ = dir_.path() + "/photo.jpg";
};

TEST_F(EndedSessionTest, WorkOfAnEndedSessionLeavesNothingInTheNextOne) {
  using Kind = QuorvelMessageContentKind::Case;
  struct Case {
    const char* what;
    std::function<void()> start;
    // The call that answers, from the IM service or the bridge.
    std::function<RecordedCall*()> call;
    bool reportsProgress;
  };
  // Each row names the log in which its call turns up. Only the two picture rows hand the bridge a
  // progress callback.
  const std::vector<Case> cases = {
      {"picture send", [&] { store().sendImageData("jpeg", chat_, record()); },
       [&] { return bridge().log.last("sendImageData"); }, true},
      {"text retry", [&] { store().retryFailedMessage(failed(Kind::text), chat_, record()); },
       [&] { return im().log.last("send"); }, false},
      {"picture retry", [&] { store().retryFailedMessage(failed(Kind::image), chat_, record()); },
       [&] { return bridge().log.last("sendImageFile"); }, true},
      {"forward", [&] { store().forwardMessage(Message("message:3", 3, 100), chat_, record()); },
       [&] { return bridge().log.last("forwardMessagesAsComposite"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    signIn("u1");
    store().connectionState.set("正常连接");
    // Cleared for each row, or a callback left by the picture send would make the text retry seem
    // to report progress.
    bridge().lastProgress = nullptr;
    c.start();
    run();
    RecordedCall* old = c.call();
    ASSERT_NE(old, nullptr);
    // A copy is held past the logout, like an upload that goes on after its user has left.
    QuorvelIMUploadProgress progress = bridge().lastProgress;
    ASSERT_EQ(progress != nullptr, c.reportsProgress);
    store().logout();
    signIn("u2");
    store().connectionState.set("正常连接");
    const size_t loads = bridge().log.count("loadMessages");
    const size_t answered = results().size();

    if (progress) progress(0.5);
    run();
    // Moves the clock on so that a progress update put off by a timer would have come due and be
    // seen by the checks. The same is done after the failure.
    advance(std::chrono::milliseconds(200));
    old->fail(5);
    run();
    advance(std::chrono::milliseconds(200));
    EXPECT_EQ(store().errorMessage.get(), std::nullopt);
    EXPECT_EQ(bridge().log.count("loadMessages"), loads);
    EXPECT_EQ(store().mediaUploadProgress(chat_), std::nullopt) << "no upload of u2's shown";
    EXPECT_TRUE(store().mediaUploadProgressByConversationId.get().empty());
    EXPECT_FALSE(store().isWorking.get());
    // Exactly one more result: the completion runs once although the store's own fields stay
    // untouched.
    EXPECT_EQ(results().size(), answered + 1) << "the caller still hears the end";
    store().logout();
  }
}

class LinkSendTest : public SendingStoreTest {
 protected:
  void sendLink(const std::string& url) {
    // The address is also put into the draft, because a link send empties it on success and keeps
    // it on failure, as a text send does.
    store().draft.set(url);
    store().sendLinkMessage(url, chat_);
  }
  // The preview the bridge was asked to send, once it was.
  std::optional<QuorvelLinkPreview> sentPreview() {
    RecordedCall* call = bridge().log.last("sendLink");
    if (call == nullptr) return std::nullopt;
    return call->arg<QuorvelLinkPreview>(0);
  }
  // The page comes over a real socket, so a single run() may find nothing yet. Each round runs the
  // loop and then looks for the call.
  bool runUntilSent() {
    return qtest::WaitUntil([this] {
      run();
      return bridge().log.last("sendLink") != nullptr;
    });
  }
  std::string address(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server_.port()) + path;
  }

  const QuorvelConversationItem chat_ = Chat(0, "peer");
  qtest::HttpTestServer server_;
};

TEST_F(LinkSendTest, OtherSchemesGoOutAtOnceWithThePreviewOfTheAddress) {
  sendLink("ftp://www.files.example.test/a.zip");
  // Read without a run() in between: no page is loaded for such a scheme, so the bridge is asked
  // within sendLinkMessage itself.
  std::optional<QuorvelLinkPreview> preview = sentPreview();
  ASSERT_TRUE(preview.has_value());
  EXPECT_EQ(preview->title, "files.example.test");
  EXPECT_EQ(preview->summary, "ftp://www.files.example.test/a.zip");
  EXPECT_EQ(preview->urlString, "ftp://www.files.example.test/a.zip");
  EXPECT_EQ(preview->thumbnailURL, std::nullopt);

  bridge().log.last("sendLink")->succeed({});
  run();
  EXPECT_EQ(store().draft.get(), "");
  EXPECT_FALSE(store().isWorking.get());

  sendLink("mailto:someone@example.test");
  bridge().log.last("sendLink")->fail(8);
  run();
  EXPECT_EQ(store().errorMessage.get(), "链接消息发送失败（8）");
  EXPECT_EQ(store().draft.get(), "mailto:someone@example.test");
}

TEST_F(LinkSendTest, RefusedWhileNotConnected) {
  store().connectionState.set("断线");
  sendLink("https://example.test/");
  run();
  EXPECT_EQ(store().errorMessage.get(), "IM 服务尚未连接");
  EXPECT_EQ(bridge().log.count("sendLink"), 0u);
  EXPECT_EQ(posts_, 0);
}

// Adds nothing to the fixture; it gives the tests that load from the server a suite name of their
// own.
class LinkSendThreads : public LinkSendTest {};

TEST_F(LinkSendThreads, PageTitleComesFromThePage) {
  ASSERT_TRUE(server_.ok());
  qtest::HttpTestServer::Reply reply;
  reply.status = 200;
  reply.body =
      "<html><head><meta property=\"og:title\" content=\"T\"><title>Other</title></head></html>";
  // The handler keeps its own copy of the reply and writes the whole response by hand, with
  // Content-Length taken from the body's size.
  server_.SetHandler([reply](const qtest::HttpTestServer::Request&) {
    qtest::HttpTestServer::Reply r = reply;
    r.raw = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\nContent-Length: " +
            std::to_string(reply.body.size()) + "\r\n\r\n" + reply.body;
    return r;
  });
  // A scheme in capitals is still a web page.
  const std::string url = "HTTP://127.0.0.1:" + std::to_string(server_.port()) + "/page";
  sendLink(url);
  ASSERT_TRUE(runUntilSent());
  // The page offers two titles, "T" in og:title and "Other" in the title element, and og:title
  // wins.
  EXPECT_EQ(sentPreview()->title, "T");
  // The address goes out as it was typed, with the scheme still in capitals.
  EXPECT_EQ(sentPreview()->urlString, url);
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(server_.requests()[0].method, "GET");
}

TEST_F(LinkSendThreads, PageThatStallsIsSentWithThePreviewOfTheAddress) {
  ASSERT_TRUE(server_.ok());
  qtest::HttpTestServer::Reply silent;
  silent.silent = true;
  server_.SetReply(silent);
  const std::string url = address("/stall");
  sendLink(url);
  // Shows that the load really reached the server, so the fallback comes from a page that never
  // answered and not from a failed connection.
  ASSERT_TRUE(server_.WaitForRequests(1));
  // The request's own limit ends the wait; nothing else moves the clock.
  ASSERT_TRUE(runUntilSent());
  EXPECT_EQ(*sentPreview(), QuorvelLinkPreviewLoader::fallbackPreview(url));
  // A page that cannot be read costs only its preview; it is not an error of the send.
  EXPECT_EQ(store().errorMessage.get(), std::nullopt);
  server_.Stop();
}

}  // namespace
