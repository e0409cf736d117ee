// The value model of the contacts tab: what a row is (a contact, a group or
// chatroom conversation, a channel), the sections the rows are filed in, the
// index letter and the two orders, the sections of the full list and of a
// search, and the row identities the screen compares to decide how much of
// its table to reload. Pure functions of their inputs; main thread only (the
// ICU objects behind the texts are shared).
#ifndef QUORVEL_CONTACTS_CONTACTSLIST_H_
#define QUORVEL_CONTACTS_CONTACTSLIST_H_

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Quorvel/NativeBridge/QuorvelChannelItem.h"
#include "Quorvel/NativeBridge/QuorvelContactItem.h"
#include "Quorvel/NativeBridge/QuorvelConversationItem.h"
#include "platform/uikit/index_path.h"

struct ContactsList {
  // In declared order; the full list has no group section.
  enum class Category { user = 0, robot = 1, group = 2, chatroom = 3, channel = 4 };
  // The categories of the full list, in section order.
  static const std::vector<Category>& allCases();
  static std::string title(Category category);

  using Row = std::variant<QuorvelContactItem, QuorvelConversationItem, QuorvelChannelItem>;

  struct Section {
    std::string title;
    std::optional<Category> category;  // none for the search results
    std::vector<Row> rows;
  };

  // What the sections are made of, as the store lists them (read, not
  // kept).
  struct Sources {
    const std::vector<QuorvelContactItem>& contacts;
    const std::vector<QuorvelConversationItem>& groupChats;
    const std::vector<QuorvelConversationItem>& conversations;
    const std::vector<QuorvelChannelItem>& channels;
  };

  struct Listing {
    std::vector<Row> filteredRows;  // empty unless searching
    std::vector<Section> sections;
  };

  static constexpr char kSearchSectionTitle[] = "搜索结果";

  // A row's name as sorted and indexed: a channel or conversation without a
  // name goes by its id. Not trimmed.
  static std::string rowTitle(const Row& row);
  // "contact:" + user id, "conversation:" + conversation key, "channel:" +
  // channel id.
  static std::string rowId(const Row& row);
  static Category rowCategory(const Row& row);
  // A contact's key as the bridge delivered it, else the title's letter.
  static std::string rowIndexKey(const Row& row);

  // The first character of |text| in Latin capitals without diacritics
  // when it is "A" to "Z", else "#" (also for an empty text). Not trimmed,
  // so a leading space files under "#".
  static std::string indexLetter(std::string_view text);
  // Stable, by title in the locale's order of names (case ignored, runs of
  // digits by value).
  static std::vector<Row> sortRows(std::vector<Row> rows);
  // Stable, plain text order with "#" after everything else.
  static std::vector<std::string> sortIndexLetters(std::vector<std::string> letters);
  static bool indexTitleOrder(const std::string& a, const std::string& b);

  // The full list: users, robots, chatrooms, channels, each sorted, empty
  // ones left out. Groups are reached from the header, never listed here.
  static std::vector<Section> buildSections(const Sources& sources);
  // The full list for a blank |query| (trimmed), else the one section of
  // matches: contacts, groups, chatrooms, channels, each in store order.
  static Listing rebuildSections(const Sources& sources, std::string_view query);

  // Row id -> section position; the last section wins for a repeated id.
  static std::map<std::string, int> sectionIndexByRowId(const std::vector<Section>& sections);
  static bool hasSameRowIds(const std::vector<Row>& a, const std::vector<Row>& b);

  // Every row's index key with its place, in table order.
  static std::vector<std::pair<std::string, platform::uikit::NSIndexPath>> indexEntries(
      const std::vector<Section>& sections);
  // The distinct index keys, "A" to "Z" then "#".
  static std::vector<std::string> availableIndexTitles(const std::vector<Section>& sections);
  // The letter a tap on |title| of the index goes to: itself when listed,
  // else the next listed letter after it (not "#"), else the first.
  static std::optional<std::string> indexTarget(const std::vector<std::string>& titles,
                                                const std::string& title);
};

#endif  // QUORVEL_CONTACTS_CONTACTSLIST_H_
