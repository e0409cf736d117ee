/*
 * Turns contacts, conversations and channels into the sections, search results and index letters
 * of the contacts list. Rows are a variant of three item types, and the row helpers hide which one
 * is at hand. rebuildSections() is the way in: without a query it groups and sorts by category,
 * with one it filters into a single section. The index functions then work on the finished
 * sections. The functions share no changing state, so their results depend on the arguments alone.
 */
#include "Quorvel/Contacts/ContactsList.h"

#include <algorithm>
#include <set>

#include "Quorvel/AppShell/Loaders/QuorvelText.h"
#include "Quorvel/SessionStore/QuorvelLocalizedText.h"

using platform::uikit::NSIndexPath;
using Category = ContactsList::Category;
using Row = ContactsList::Row;
using Section = ContactsList::Section;

namespace {

// Joins several lambdas into one overload set, so std::visit picks the one for the type held. A
// new row type without its own lambda fails to compile rather than being skipped.
template <class... F>
struct Visit : F... {
  using F::operator()...;
};
template <class... F>
Visit(F...) -> Visit<F...>;

bool Matches(const std::string& field, std::string_view query) {
  return QuorvelContainsIgnoringCase(field, query);
}

// Returns a reference into the channel, so it is valid only as long as the channel is. A nameless
// channel goes by its id, for display as well as for search.
const std::string& ChannelTitle(const QuorvelChannelItem& channel) {
  return channel.name.empty() ? channel.channelId : channel.name;
}

}  // namespace

// The order here is the order of the sections that buildSections() produces.
const std::vector<Category>& ContactsList::allCases() {
  static const std::vector<Category> cases = {Category::user, Category::robot, Category::chatroom,
                                              Category::channel};
  return cases;
}

std::string ContactsList::title(Category category) {
  switch (category) {
    case Category::user:
      return "用户";
    case Category::robot:
      return "机器人";
    case Category::group:
      return "群组";
    case Category::chatroom:
      return "聊天室";
    case Category::channel:
      return "频道";
  }
  return {};
}

std::string ContactsList::rowTitle(const Row& row) {
  return std::visit(
      Visit{
          [](const QuorvelContactItem& c) { return c.displayName; },
          [](const QuorvelConversationItem& c) { return c.title.empty() ? c.targetId : c.title; },
          [](const QuorvelChannelItem& c) { return ChannelTitle(c); },
      },
      row);
}

// The prefix keeps equal ids of different kinds apart: a contact and a channel that both have the
// id "7" become "contact:7" and "channel:7".
std::string ContactsList::rowId(const Row& row) {
  return std::visit(Visit{
                        [](const QuorvelContactItem& c) { return "contact:" + c.userId; },
                        [](const QuorvelConversationItem& c) { return "conversation:" + c.id(); },
                        [](const QuorvelChannelItem& c) { return "channel:" + c.channelId; },
                    },
                    row);
}

Category ContactsList::rowCategory(const Row& row) {
  return std::visit(
      Visit{
          [](const QuorvelContactItem& c) { return c.isRobot ? Category::robot : Category::user; },
          [](const QuorvelConversationItem& c) {
            return c.conversationType == 2 ? Category::chatroom : Category::group;
          },
          [](const QuorvelChannelItem&) { return Category::channel; },
      },
      row);
}

// A contact brings its own key; for the other rows it is derived from the title shown.
std::string ContactsList::rowIndexKey(const Row& row) {
  if (const auto* contact = std::get_if<QuorvelContactItem>(&row)) return contact->sectionKey;
  return indexLetter(rowTitle(row));
}

std::string ContactsList::indexLetter(std::string_view text) {
  const std::string latin = QuorvelLatinCapitals(text);
  if (latin.empty()) return "#";
  // A first byte outside ASCII starts a character after "Z" in text order.
  const char first = latin.front();
  // Works whether char is signed or not: the byte 0xE7 reads as -25 or 231, and both lie outside
  // 65 to 90.
  return first >= 'A' && first <= 'Z' ? std::string(1, first) : "#";
}

std::vector<Row> ContactsList::sortRows(std::vector<Row> rows) {
  // One collation key per row, not one per comparison.
  std::vector<std::pair<std::string, size_t>> keys;
  keys.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i)
    keys.emplace_back(QuorvelNameSortKey(rowTitle(rows[i])), i);
  // Compares the keys alone, and the sort is stable, so rows with equal names keep their incoming
  // order.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Row> sorted;
  sorted.reserve(rows.size());
  // Each index occurs once in the keys, so no row is moved from twice. Keys ("b", 0) and ("a", 1)
  // sort to 1, 0, and row 1 comes out first.
  for (const auto& key : keys) sorted.push_back(std::move(rows[key.second]));
  return sorted;
}

// Puts "#" last, although its character code, 35, is below that of "A", 65. "#" against itself
// gives false, as a sort's comparison must for equal elements.
bool ContactsList::indexTitleOrder(const std::string& a, const std::string& b) {
  if (a == "#") return false;
  return b == "#" || a < b;
}

std::vector<std::string> ContactsList::sortIndexLetters(std::vector<std::string> letters) {
  std::stable_sort(letters.begin(), letters.end(), indexTitleOrder);
  return letters;
}

std::vector<Section> ContactsList::buildSections(const Sources& sources) {
  std::vector<Row> collected;
  collected.reserve(sources.contacts.size() + sources.groupChats.size() + sources.channels.size());
  for (const auto& contact : sources.contacts) collected.emplace_back(contact);
  for (const auto& group : sources.groupChats) collected.emplace_back(group);
  for (const auto& conversation : sources.conversations) {
    // Only chatrooms are taken from the conversations; groups have a source of their own.
    if (conversation.conversationType == 2) collected.emplace_back(conversation);
  }
  for (const auto& channel : sources.channels) collected.emplace_back(channel);

  std::vector<Section> sections;
  for (Category category : allCases()) {
    std::vector<Row> rows;
    for (const Row& row : collected) {
      if (rowCategory(row) == category) rows.push_back(row);
    }
    // A category without rows gets no section, hence no empty heading.
    if (rows.empty()) continue;
    sections.push_back({title(category), category, sortRows(std::move(rows))});
  }
  return sections;
}

ContactsList::Listing ContactsList::rebuildSections(const Sources& sources,
                                                    std::string_view query) {
  const std::string trimmed = QuorvelTrimmed(query);
  // A query of nothing but blanks counts as none: the full sections are returned and the flat
  // result list stays empty.
  if (trimmed.empty()) return {{}, buildSections(sources)};
  std::vector<Row> rows;
  for (const auto& contact : sources.contacts) {
    if (Matches(contact.displayName, trimmed) || Matches(contact.userId, trimmed)) {
      rows.emplace_back(contact);
    }
  }
  const auto conversationMatches = [&trimmed](const QuorvelConversationItem& c) {
    return Matches(c.title, trimmed) || Matches(c.targetId, trimmed) || Matches(c.preview, trimmed);
  };
  for (const auto& group : sources.groupChats) {
    if (conversationMatches(group)) rows.emplace_back(group);
  }
  for (const auto& conversation : sources.conversations) {
    if (conversation.conversationType == 2 && conversationMatches(conversation)) {
      rows.emplace_back(conversation);
    }
  }
  for (const auto& channel : sources.channels) {
    if (Matches(ChannelTitle(channel), trimmed) || Matches(channel.channelId, trimmed) ||
        Matches(channel.channelDescription, trimmed)) {
      rows.emplace_back(channel);
    }
  }
  // The same hits appear twice, as a flat list and as one section without a category. They stay in
  // the order collected, contacts, groups, chatrooms, channels, and are not sorted by name.
  return {rows, {{kSearchSectionTitle, std::nullopt, rows}}};
}

std::map<std::string, int> ContactsList::sectionIndexByRowId(const std::vector<Section>& sections) {
  std::map<std::string, int> map;
  for (size_t s = 0; s < sections.size(); ++s) {
    // If a row id occurs in several sections, the last one wins.
    for (const Row& row : sections[s].rows) map[rowId(row)] = static_cast<int>(s);
  }
  return map;
}

// Order counts, content does not: the same ids in another order differ, while a renamed row with
// an unchanged id is still the same.
bool ContactsList::hasSameRowIds(const std::vector<Row>& a, const std::vector<Row>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (rowId(a[i]) != rowId(b[i])) return false;
  }
  return true;
}

std::vector<std::pair<std::string, NSIndexPath>> ContactsList::indexEntries(
    const std::vector<Section>& sections) {
  std::vector<std::pair<std::string, NSIndexPath>> entries;
  for (size_t s = 0; s < sections.size(); ++s) {
    for (size_t r = 0; r < sections[s].rows.size(); ++r) {
      entries.emplace_back(rowIndexKey(sections[s].rows[r]),
                           NSIndexPath{static_cast<int>(s), static_cast<int>(r)});
    }
  }
  return entries;
}

// Gathers each letter once and then sorts, as sections follow categories and their letters start
// over in each one.
std::vector<std::string> ContactsList::availableIndexTitles(const std::vector<Section>& sections) {
  std::vector<std::string> distinct;
  std::set<std::string> seen;
  for (const auto& entry : indexEntries(sections)) {
    if (seen.insert(entry.first).second) distinct.push_back(entry.first);
  }
  return sortIndexLetters(std::move(distinct));
}

// Finds the letter to jump to: the title itself, else the next later letter, else the first one.
// With "A", "C", "#", asking for "B" gives "C" and asking for "D" gives "A", since "#" is passed
// over. The titles must be sorted, or the first later letter found need not be the nearest.
std::optional<std::string> ContactsList::indexTarget(const std::vector<std::string>& titles,
                                                     const std::string& title) {
  if (titles.empty()) return std::nullopt;
  if (std::find(titles.begin(), titles.end(), title) != titles.end()) return title;
  for (const std::string& candidate : titles) {
    if (candidate != "#" && candidate > title) return candidate;
  }
  return titles.front();
}
