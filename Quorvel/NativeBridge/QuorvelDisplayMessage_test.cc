#include "Quorvel/NativeBridge/QuorvelDisplayMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using Case = QuorvelMessageContentKind::Case;

struct IdentityInput {
  int64_t messageId = 0;
  int64_t messageUid = 0;
  std::string conversationKey = "2:room";
  std::string sender = "u1";
  int64_t sentAt = 1700000000000;
  bool isOutgoing = true;
  std::string text = "hello";

  std::string identity() const {
    return QuorvelDisplayMessage::identity(messageId, messageUid, conversationKey, sender, sentAt,
                                           isOutgoing, text);
  }
};

TEST(QuorvelDisplayMessage, IdentityPrefersLocalIdThenUid) {
  struct Row {
    int64_t messageId, messageUid;
    const char* id;
  };
  const Row rows[] = {
      {7, 123, "message:7"}, {1, 0, "message:1"}, {0, 123, "uid:123"},
      {-1, 123, "uid:123"},  {0, -5, "uid:-5"},
  };
  for (const Row& row : rows) {
    IdentityInput in;
    in.messageId = row.messageId;
    in.messageUid = row.messageUid;
    EXPECT_EQ(in.identity(), row.id) << row.messageId << " " << row.messageUid;
  }
}

TEST(QuorvelDisplayMessage, MessagesWithoutIdsDoNotShareOneIdentity) {
  const IdentityInput base;
  const std::string id = base.identity();
  EXPECT_EQ(id.rfind("local:", 0), 0u) << id;
  EXPECT_NE(id, "uid:0");
  // Converting the same message again gives the same identity.
  EXPECT_EQ(IdentityInput().identity(), id);

  // Any part that tells two such messages apart gives another identity.
  std::vector<IdentityInput> others(6, base);
  others[0].conversationKey = "2:other";
  others[1].sender = "u2";
  others[2].sentAt += 1;
  others[3].isOutgoing = false;
  others[4].text = "hello!";
  // Parts do not run together: "2:ro" + "omu1" is not "2:room" + "u1".
  others[5].conversationKey = "2:ro";
  others[5].sender = "omu1";
  std::set<std::string> seen = {id};
  for (const IdentityInput& other : others) {
    EXPECT_TRUE(seen.insert(other.identity()).second) << other.identity();
  }
}

QuorvelDisplayMessage Sample() {
  QuorvelDisplayMessage m;
  m.id = "message:7";
  m.messageId = 7;
  m.contentKind = Case::poll;
  m.poll = QuorvelPoll::init("p1", "Lunch?", {"A", "B"}, false);
  m.pollVoteCounts = {1, 2};
  m.pollVotedOptionIndexes = {1, 0};
  m.pollParticipantsByOption = {{{"u1", std::nullopt}}, {{"u2", "https://a"}}};
  m.mentionedUserDisplayNames = {{"u1", "Ann"}, {"u2", "Bo"}};
  m.quote = QuorvelQuotePreview{5, "u2", "Bo", "hi", Case::text, std::nullopt, std::nullopt};
  return m;
}

TEST(QuorvelDisplayMessage, EqualWhenEveryFieldIsEqual) {
  const std::hash<QuorvelDisplayMessage> hash;
  QuorvelDisplayMessage a = Sample();
  QuorvelDisplayMessage b = Sample();
  // Sets and maps compare as unordered collections.
  b.pollVotedOptionIndexes = {0, 1};
  b.mentionedUserDisplayNames = {{"u2", "Bo"}, {"u1", "Ann"}};
  EXPECT_EQ(a, b);
  EXPECT_EQ(hash(a), hash(b));

  // Each change of one field, including inside nested records, breaks equality.
  std::vector<std::function<void(QuorvelDisplayMessage&)>> changes = {
      [](auto& m) { m.avatarURL = ""; },  // absent differs from empty
      [](auto& m) { m.contentKind = QuorvelMessageContentKind::custom("Quorvel.X"); },
      [](auto& m) { m.quote->messageKind = Case::image; },
      [](auto& m) { m.quote->thumbnailData = std::string("\0", 1); },
      [](auto& m) { m.poll->allowsMultipleSelection = true; },
      [](auto& m) {
        m.pollVoteCounts = {2, 1};
      },  // lists keep their order
      [](auto& m) { m.pollVotedOptionIndexes.erase(1); },
      [](auto& m) { m.pollParticipantsByOption[1][0].avatarURL.reset(); },
      [](auto& m) { m.schedule = QuorvelSchedule{}; },
      [](auto& m) { m.mentionedUserIds = {"u1"}; },
      [](auto& m) { m.mentionedUserDisplayNames["u1"] = "Anna"; },
      [](auto& m) { m.isRead = true; },
  };
  for (size_t i = 0; i < changes.size(); ++i) {
    QuorvelDisplayMessage changed = Sample();
    changes[i](changed);
    EXPECT_NE(changed, a) << "change " << i;
    EXPECT_NE(hash(changed), hash(a)) << "change " << i;
  }
}

TEST(QuorvelDisplayMessage, CopiesAreIndependentValues) {
  QuorvelDisplayMessage a = Sample();
  QuorvelDisplayMessage copy = a;
  copy.quote->senderDisplayName = "Other";
  copy.pollParticipantsByOption[0].clear();
  EXPECT_EQ(a, Sample());
}

}  // namespace
