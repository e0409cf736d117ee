/*
 * Checks the list model through its static functions, with no screen or table. Small builders make
 * the items, a struct keeps the four source lists alive and lends them out as references, and
 * results are compared as plain titles or row ids, which print readably on failure. The last test
 * covers the row difference, which takes lists of such ids. The tests share no state; each builds
 * its own rows.
 */
#include "Quorvel/Contacts/ContactsList.h"

#include <string>
#include <vector>

#include "Quorvel/Contacts/ContactsRowDifference.h"
#include "gtest/gtest.h"

namespace {

using Category = ContactsList::Category;
using Row = ContactsList::Row;

// The key comes from the same letter function the model uses for rows without a key, so name and
// key agree in these tests.
QuorvelContactItem Contact(const std::string& id, const std::string& name, bool robot = false) {
  QuorvelContactItem item;
  item.userId = id;
  item.displayName = name;
  item.sectionKey = ContactsList::indexLetter(name);
  item.isRobot = robot;
  return item;
}

// The types used below are 0, 1 and 2; of these only 2 gets a section in the full list, as a
// chatroom.
QuorvelConversationItem Conversation(int64_t type, const std::string& target,
                                     const std::string& title, const std::string& preview = "") {
  QuorvelConversationItem item;
  item.conversationType = type;
  item.targetId = target;
  item.title = title;
  item.preview = preview;
  return item;
}

QuorvelChannelItem Channel(const std::string& id, const std::string& name,
                           const std::string& description = "") {
  QuorvelChannelItem item;
  item.channelId = id;
  item.name = name;
  item.channelDescription = description;
  return item;
}

std::vector<std::string> Titles(const std::vector<Row>& rows) {
  std::vector<std::string> titles;
  for (const Row& row : rows) titles.push_back(ContactsList::rowTitle(row));
  return titles;
}

std::vector<std::string> Ids(const std::vector<Row>& rows) {
  std::vector<std::string> ids;
  for (const Row& row : rows) ids.push_back(ContactsList::rowId(row));
  return ids;
}

// The sources hold references into this struct, so it must outlive them. A temporary is enough
// within one expression, because the sections returned own their rows.
struct Store {
  std::vector<QuorvelContactItem> contacts;
  std::vector<QuorvelConversationItem> groupChats;
  std::vector<QuorvelConversationItem> conversations;
  std::vector<QuorvelChannelItem> channels;
  ContactsList::Sources sources() const { return {contacts, groupChats, conversations, channels}; }
};

// The Chinese name files under Z by its Latin reading, and accents are dropped. " Bob" gives "#"
// because the leading space is itself the first character.
TEST(ContactsListTest, IndexLettersFollowTheLatinInitialAndNothingElse) {
  const struct {
    const char* text;
    const char* letter;
  } cases[] = {
      {"张伟", "Z"}, {"Émile", "E"},   {"9lives", "#"}, {" Bob", "#"}, {"bob", "B"},
      {"", "#"},     {"😀 smile", "#"}, {"_under", "#"}, {"Zed", "Z"},  {"Ärger", "A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ContactsList::indexLetter(c.text), c.letter);
  }
}

TEST(ContactsListTest, RowsSortByNameWithDigitRunsByValueAndStably) {
  // "a2" comes before "a10" because 2 is less than 10, where plain text order would compare "1"
  // with "2" and reverse them. The mixed case of "item 9" and "Item 10" shows that only the number
  // decides.
  std::vector<Row> rows = {Row(Contact("u1", "Item 10")), Row(Contact("u2", "item 9")),
                           Row(Contact("u3", "a10")),     Row(Contact("u4", "a2")),
                           Row(Contact("u5", "Same")),    Row(Contact("u6", "Same"))};
  const std::vector<Row> sorted = ContactsList::sortRows(rows);
  EXPECT_EQ(Titles(sorted),
            (std::vector<std::string>{"a2", "a10", "item 9", "Item 10", "Same", "Same"}));
  // Titles can't tell the two equal rows apart, so the id is checked: u5 was given before u6 and
  // must stay ahead.
  EXPECT_EQ(ContactsList::rowId(sorted[4]), "contact:u5") << "equal titles keep their order";
}

TEST(ContactsListTest, IndexTitlesComeAToZThenHash) {
  // In plain byte order "#" sorts before "A", so this fails if the letters are sorted without the
  // special rule.
  EXPECT_EQ(ContactsList::sortIndexLetters({"#", "B", "A"}),
            (std::vector<std::string>{"A", "B", "#"}));
  Store store;
  // The keys are "#", "Z", "E" and "E", and the channel, which has no key of its own, adds a
  // second "Z" from its title. Repeats collapse to three titles.
  store.contacts = {Contact("u1", "9lives"), Contact("u2", "张伟"), Contact("u3", "Émile"),
                    Contact("u4", "Emma")};
  store.channels = {Channel("c1", "Zoo")};
  const auto sections = ContactsList::buildSections(store.sources());
  EXPECT_EQ(ContactsList::availableIndexTitles(sections),
            (std::vector<std::string>{"E", "Z", "#"}));
  EXPECT_TRUE(ContactsList::availableIndexTitles({}).empty());

  const std::vector<std::string> titles = {"B", "D", "#"};
  EXPECT_EQ(ContactsList::indexTarget(titles, "D"), "D");
  EXPECT_EQ(ContactsList::indexTarget(titles, "C"), "D") << "the next listed letter";
  // Only "#" follows X in the list, and it is not taken as the next letter, so the target falls
  // back to "B".
  EXPECT_EQ(ContactsList::indexTarget(titles, "X"), "B") << "none after it: the first";
  EXPECT_EQ(ContactsList::indexTarget({}, "A"), std::nullopt);
}

TEST(ContactsListTest, TheFullListFilesRowsByKindAndLeavesGroupsOut) {
  Store store;
  store.contacts = {Contact("u1", "Zed"), Contact("r1", "Helper", true), Contact("u2", "Amy")};
  // The group stands in both lists, so the test fails if either one lets it into the full list.
  store.groupChats = {Conversation(1, "g1", "Team")};
  // The type 0 conversation repeats contact u1 and must not add a row; the untitled chatroom has
  // to go by its target id.
  store.conversations = {Conversation(0, "u1", "Zed"), Conversation(2, "room", ""),
                         Conversation(1, "g1", "Team")};
  store.channels = {Channel("c3", ""), Channel("c1", "Alpha")};
  const auto sections = ContactsList::buildSections(store.sources());
  // An assertion rather than an expectation, since the lines below index up to the fourth section.
  ASSERT_EQ(sections.size(), 4u);
  EXPECT_EQ(sections[0].title, "用户");
  EXPECT_EQ(Titles(sections[0].rows), (std::vector<std::string>{"Amy", "Zed"}));
  EXPECT_EQ(sections[1].title, "机器人");
  EXPECT_EQ(sections[1].category, Category::robot);
  EXPECT_EQ(Ids(sections[1].rows), std::vector<std::string>{"contact:r1"});
  EXPECT_EQ(sections[2].title, "聊天室");
  EXPECT_EQ(Ids(sections[2].rows), std::vector<std::string>{"conversation:2:room"});
  EXPECT_EQ(Titles(sections[2].rows), std::vector<std::string>{"room"}) << "untitled: the id";
  EXPECT_EQ(sections[3].title, "频道");
  EXPECT_EQ(Titles(sections[3].rows), (std::vector<std::string>{"Alpha", "c3"}));
  // Row 1 is the unnamed channel, so its letter comes from the id "c3" that stands in for its
  // name.
  EXPECT_EQ(ContactsList::rowIndexKey(sections[3].rows[1]), "C");

  store = {};
  store.contacts = {Contact("u1", "Zed")};
  const auto users = ContactsList::buildSections(store.sources());
  ASSERT_EQ(users.size(), 1u) << "empty kinds give no section";
  EXPECT_TRUE(ContactsList::buildSections(Store{}.sources()).empty());
}

TEST(ContactsListTest, ASearchListsMatchesOfEveryKindInStoreOrder) {
  Store store;
  // The query 张 meets a different field in each kind: a contact's name, a group's preview, a
  // chatroom's title and a channel's description. The type 0 conversation also has it in its
  // title, yet is not expected among the matches.
  store.contacts = {Contact("u1", "张伟"), Contact("zhang-2", "Wei"), Contact("u3", "Li")};
  store.groupChats = {Conversation(1, "g1", "Team", "张三: hi"), Conversation(1, "g2", "Other")};
  store.conversations = {Conversation(2, "room", "张家聊天室"), Conversation(0, "u9", "张九")};
  store.channels = {Channel("c1", "", "关于张"), Channel("c2", "News")};

  const auto blank = ContactsList::rebuildSections(store.sources(), "  \n");
  EXPECT_TRUE(blank.filteredRows.empty());
  // Users, chatrooms and channels; there is no robot in the store, and the groups are left out.
  EXPECT_EQ(blank.sections.size(), 3u) << "only spaces: the full list";

  // The spaces around the query must be trimmed, because no text here contains them next to the
  // character.
  const auto found = ContactsList::rebuildSections(store.sources(), " 张 ");
  ASSERT_EQ(found.sections.size(), 1u);
  EXPECT_EQ(found.sections[0].title, "搜索结果");
  EXPECT_EQ(found.sections[0].category, std::nullopt);
  EXPECT_EQ(Ids(found.filteredRows),
            (std::vector<std::string>{"contact:u1", "conversation:1:g1", "conversation:2:room",
                                      "channel:c1"}));
  // The contact 张伟 is not found by "ZHANG": a search compares the text as written, unlike the
  // index letter, which goes by the Latin reading.
  EXPECT_EQ(Ids(ContactsList::rebuildSections(store.sources(), "ZHANG").filteredRows),
            std::vector<std::string>{"contact:zhang-2"})
      << "by part of the user id, case ignored";
  EXPECT_EQ(Ids(ContactsList::rebuildSections(store.sources(), "c1").filteredRows),
            std::vector<std::string>{"channel:c1"})
      << "an unnamed channel by its id";

  const auto none = ContactsList::rebuildSections(store.sources(), "nothing");
  ASSERT_EQ(none.sections.size(), 1u) << "no match still gives the results section";
  EXPECT_TRUE(none.sections[0].rows.empty());
}

TEST(ContactsListTest, RowIdentityNamesEachKindAndComparesInOrder) {
  EXPECT_EQ(ContactsList::rowId(Contact("u1", "A")), "contact:u1");
  EXPECT_EQ(ContactsList::rowId(Conversation(1, "g7", "")), "conversation:1:g7");
  EXPECT_EQ(ContactsList::rowId(Channel("c3", "")), "channel:c3");

  // Contact u1 is in both sections, so its position is written as 0 and then replaced by 1.
  const std::vector<ContactsList::Section> sections = {
      {"用户", Category::user, {Row(Contact("u1", "A")), Row(Contact("u2", "B"))}},
      {"搜索结果", std::nullopt, {Row(Contact("u1", "A"))}}};
  const auto map = ContactsList::sectionIndexByRowId(sections);
  EXPECT_EQ(map.at("contact:u1"), 1) << "the last section wins";
  EXPECT_EQ(map.at("contact:u2"), 0);
  // Only ids count, so a renamed contact still compares equal; a changed name alone doesn't show
  // up here.
  EXPECT_TRUE(ContactsList::hasSameRowIds(
      sections[0].rows, {Row(Contact("u1", "renamed")), Row(Contact("u2", "B"))}));
  EXPECT_FALSE(ContactsList::hasSameRowIds(sections[0].rows,
                                           {Row(Contact("u2", "B")), Row(Contact("u1", "A"))}));
  EXPECT_FALSE(ContactsList::hasSameRowIds(sections[0].rows, sections[1].rows));
}

TEST(ContactsListTest, RowDifferencesAreMovesRemovalsAndInsertions) {
  // Each case lists the old ids, the new ids, then the expected moves, removals and insertions. In
  // the fourth, c and b have swapped, so only one can stay: b does, c moves from 2 to 1, a is
  // removed at 0 and x inserted at 0. In the last, the first a pairs with the one left and the
  // second is removed.
  const struct {
    std::vector<std::string> from, to;
    std::vector<std::pair<int, int>> moves;
    std::vector<int> removals, insertions;
  } cases[] = {
      {{"a", "b", "c"}, {"a", "c"}, {}, {1}, {}},
      {{"a", "c"}, {"a", "b", "c"}, {}, {}, {1}},
      {{"a", "b", "c", "d"}, {"b", "c", "d", "a"}, {{0, 3}}, {}, {}},
      {{"a", "b", "c"}, {"x", "c", "b"}, {{2, 1}}, {0}, {0}},
      {{"a", "b", "c"}, {}, {}, {2, 1, 0}, {}},
      {{"a", "a"}, {"a"}, {}, {1}, {}},
  };
  for (const auto& c : cases) {
    const auto d = ContactsRowDifference::between(c.from, c.to);
    EXPECT_EQ(d.moves, c.moves);
    EXPECT_EQ(d.removals, c.removals);
    EXPECT_EQ(d.insertions, c.insertions);
  }
}

}  // namespace
