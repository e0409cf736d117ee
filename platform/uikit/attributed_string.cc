/*
 * Keeps attributes as a list of run lengths beside the text, so a run's position is the sum of the
 * lengths before it. The lengths add up to length_, counted in UTF-16 units, and edits must change
 * text, length and runs together. Ranges are clamped first; an edit of attributes then splits the
 * runs at both ends of the range, changes the whole runs between, and coalesces. Text is cut or
 * replaced by way of QString, because offsets into the UTF-8 bytes would not match the ranges.
 */
#include "platform/uikit/attributed_string.h"

#include <QString>
#include <algorithm>

#include "platform/uikit/qt_conversions.h"

namespace platform::uikit {

void NSAttributes::merge(const NSAttributes& other) {
  if (other.font) font = other.font;
  if (other.foregroundColor) foregroundColor = other.foregroundColor;
  if (other.backgroundColor) backgroundColor = other.backgroundColor;
  if (other.link) link = other.link;
  if (other.underlineStyle) underlineStyle = other.underlineStyle;
  if (other.underlineColor) underlineColor = other.underlineColor;
}

bool NSAttributes::empty() const { return *this == NSAttributes(); }

// QString holds UTF-16, so its size is the count wanted: a Chinese character counts one, an emoji
// such as 😀 two.
size_t Utf16Length(const std::string& text) { return size_t(ToQString(text).size()); }

// The length is taken from the member, since the parameter has been moved from; this relies on
// text_ being declared before length_. Empty text gets no run, and its attributes are dropped.
NSAttributedString::NSAttributedString(std::string text, NSAttributes attributes)
    : text_(std::move(text)), length_(Utf16Length(text_)) {
  if (length_ > 0) runs_.push_back({length_, std::move(attributes)});
}

// With length 10, {7, 100} becomes {7, 3} and {20, 5} becomes {10, 0}. Comparing with the room
// left avoids adding location and length, which could overflow.
NSRange NSAttributedString::clamped(NSRange range) const {
  const size_t location = std::min(range.location, length_);
  return {location, std::min(range.length, length_ - location)};
}

NSAttributes NSAttributedString::attributesAt(size_t location, NSRange* effective) const {
  size_t start = 0;
  for (const Run& run : runs_) {
    if (location < start + run.length) {
      if (effective != nullptr) *effective = {start, run.length};
      return run.attributes;
    }
    start += run.length;
  }
  // At or past the end there is no run: the caller gets empty attributes and an empty range at the
  // end.
  if (effective != nullptr) *effective = {length_, 0};
  return {};
}

void NSAttributedString::enumerateAttributes(
    NSRange range, const std::function<void(const NSAttributes&, NSRange)>& visit) const {
  range = clamped(range);
  size_t start = 0;
  for (const Run& run : runs_) {
    const size_t from = std::max(start, range.location);
    const size_t to = std::min(start + run.length, range.end());
    // Runs wholly before the range, and an empty range, give from >= to and are not visited.
    if (from < to) visit(run.attributes, {from, to - from});
    start += run.length;
    if (start >= range.end()) break;
  }
}

NSAttributedString NSAttributedString::attributedSubstring(NSRange range) const {
  range = clamped(range);
  NSAttributedString out;
  out.text_ = FromQString(ToQString(text_).mid(qsizetype(range.location), qsizetype(range.length)));
  out.length_ = range.length;
  enumerateAttributes(range, [&](const NSAttributes& attributes, NSRange part) {
    out.runs_.push_back({part.length, attributes});
  });
  return out;
}

std::vector<std::pair<NSRange, std::string>> NSAttributedString::links() const {
  std::vector<std::pair<NSRange, std::string>> out;
  size_t start = 0;
  for (const Run& run : runs_) {
    if (run.attributes.link) {
      // Runs that differ only in other attributes are one link.
      if (!out.empty() && out.back().first.end() == start &&
          out.back().second == *run.attributes.link) {
        out.back().first.length += run.length;
      } else {
        out.push_back({{start, run.length}, *run.attributes.link});
      }
    }
    start += run.length;
  }
  return out;
}

std::optional<std::pair<NSRange, std::string>> NSAttributedString::linkAt(size_t location) const {
  // The links are already joined, so the range returned covers the whole link even where its font
  // or colour changes midway.
  for (auto& link : links()) {
    if (location >= link.first.location && location < link.first.end()) return link;
  }
  return std::nullopt;
}

// With runs of 3, 4 and 3 units, splitting at 5 cuts the second into 2 and 2 and returns index 2.
// A location on a boundary changes nothing, and the text's end gives runs_.size(), which serves as
// an exclusive end index.
size_t NSAttributedString::splitAt(size_t location) {
  size_t start = 0;
  for (size_t i = 0; i < runs_.size(); ++i) {
    if (location == start) return i;
    if (location < start + runs_[i].length) {
      // Built before the head is shortened, because its length comes from the old one: 3 + 4 - 5 =
      // 2.
      Run tail{start + runs_[i].length - location, runs_[i].attributes};
      runs_[i].length = location - start;
      runs_.insert(runs_.begin() + long(i) + 1, tail);
      return i + 1;
    }
    start += runs_[i].length;
  }
  return runs_.size();
}

// Restores the form the defaulted comparison depends on: without it, equal texts could differ
// merely in how their runs were cut.
void NSAttributedString::coalesce() {
  std::vector<Run> out;
  for (Run& run : runs_) {
    if (run.length == 0) continue;
    if (!out.empty() && out.back().attributes == run.attributes) {
      out.back().length += run.length;
    } else {
      out.push_back(std::move(run));
    }
  }
  runs_ = std::move(out);
}

void NSMutableAttributedString::append(const NSAttributedString& other) {
  // The copy lets a string be appended to itself, and gives access to the protected members, which
  // a derived class cannot reach through a plain base reference.
  NSMutableAttributedString copy(other);
  text_ += copy.text_;
  length_ += copy.length_;
  runs_.insert(runs_.end(), copy.runs_.begin(), copy.runs_.end());
  coalesce();
}

void NSMutableAttributedString::append(const std::string& text, NSAttributes attributes) {
  append(NSAttributedString(text, std::move(attributes)));
}

void NSMutableAttributedString::addAttributes(const NSAttributes& attributes, NSRange range) {
  range = clamped(range);
  if (range.length == 0) return;
  // The start is split first: splitting at the end afterwards inserts only behind it, so both
  // indexes hold. In the other order the first split could shift the end's index.
  const size_t first = splitAt(range.location);
  const size_t last = splitAt(range.end());
  for (size_t i = first; i < last; ++i) runs_[i].attributes.merge(attributes);
  coalesce();
}

void NSMutableAttributedString::setAttributes(const NSAttributes& attributes, NSRange range) {
  range = clamped(range);
  if (range.length == 0) return;
  const size_t first = splitAt(range.location);
  const size_t last = splitAt(range.end());
  // Unlike addAttributes, this also removes what the new set lacks, such as a link.
  for (size_t i = first; i < last; ++i) runs_[i].attributes = attributes;
  coalesce();
}

void NSMutableAttributedString::replaceCharacters(NSRange range, const std::string& text) {
  range = clamped(range);
  const size_t inserted = Utf16Length(text);
  // Read before the runs change. An insertion at 5 takes the attributes of unit 4; one at 0 has
  // nothing before it and takes those of the first unit.
  NSAttributes attributes =
      attributesAt(range.length > 0 || range.location == 0 ? range.location : range.location - 1);
  QString all = ToQString(text_);
  all.replace(qsizetype(range.location), qsizetype(range.length), ToQString(text));
  text_ = FromQString(all);
  const size_t first = splitAt(range.location);
  const size_t last = splitAt(range.end());
  runs_.erase(runs_.begin() + long(first), runs_.begin() + long(last));
  // For a plain deletion this run has length 0, and coalesce() drops it.
  runs_.insert(runs_.begin() + long(first), Run{inserted, attributes});
  length_ = length_ - range.length + inserted;
  coalesce();
}

}  // namespace platform::uikit
