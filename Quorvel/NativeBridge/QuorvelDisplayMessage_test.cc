/*
 * Checks a display message as a plain value: how its identity text is chosen, that equality and
 * hash follow the content, and that a copy shares nothing with its source. The last two tests
 * start from Sample(), which builds the same filled message on each call, so a fresh one serves as
 * the untouched reference.
 */
#include "Quorvel/NativeBridge/QuorvelDisplayMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using Case = QuorvelMessageContentKind::Case;

TEST(QuorvelDisplayMessage, IdentityPrefersLocalIdThenUidThenTheMessagesSerial) {
  struct Row {
    int64_t messageId, messageUid;
    uint64_t localSerial;
    const char* id;
  };
  // The rows sit on the borders: 1 is the smallest stored id, 0 and -1 are not stored, and a
  // negative uid still counts. The serial decides when the uid is 0 too.
  const Row rows[] = {
      {7, 123, 5, "message:7"}, {1, 0, 5, "message:1"}, {0, 123, 5, "uid:123"},
      {-1, 123, 5, "uid:123"},  {0, -5, 5, "uid:-5"},   {0, 0, 5, "local:5"},
      {-1, 0, 6, "local:6"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(QuorvelDisplayMessage::identity(row.messageId, row.messageUid, row.localSerial),
              row.id)
        << row.messageId << " " << row.messageUid;
  }
}

// The quote, the poll and the participant lists are filled so that tests can change values deep
// inside them.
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
  // A std::map orders its entries by key, so the order of insertion leaves no trace in either ==
  // or the hash.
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
        // The position is the option index, so {2, 1} gives the first option two votes where {1,
        // 2} gave it one.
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
    // A fresh sample each time keeps the changes from piling up, so a failure at index i points to
    // that change alone.
    QuorvelDisplayMessage changed = Sample();
    changes[i](changed);
    EXPECT_NE(changed, a) << "change " << i;
    // A hash may collide in principle; for these fixed values a match most likely means a field
    // left out of the hash list.
    EXPECT_NE(hash(changed), hash(a)) << "change " << i;
  }
}

TEST(QuorvelDisplayMessage, CopiesAreIndependentValues) {
  QuorvelDisplayMessage a = Sample();
  QuorvelDisplayMessage copy = a;
  copy.quote->senderDisplayName = "Other";
  // Empties a vector inside a vector, which would show in the original if the copy shared its
  // inner storage.
  copy.pollParticipantsByOption[0].clear();
  EXPECT_EQ(a, Sample());
}

}  // namespace
