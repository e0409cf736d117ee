// Text with attributes over ranges of it: fonts, colours, links and
// underlines. Ranges count UTF-16 code units, as selections do; the text
// itself is kept in UTF-8. Every unit has one set of attributes (possibly
// empty); neighbouring units with equal attributes form one run.
#ifndef PLATFORM_UIKIT_ATTRIBUTED_STRING_H_
#define PLATFORM_UIKIT_ATTRIBUTED_STRING_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/font.h"
#include "platform/graphics/geometry.h"
#include "platform/uikit/color.h"

namespace platform::uikit {

enum class NSUnderlineStyle { none, single, thick };

// The attributes of a run; an absent one is the view's own (its font, its
// text colour). Written with designated initializers:
// {.font = UIFont::boldSystemFont(17), .link = "https://..."}.
struct NSAttributes {
  std::optional<UIFont> font = std::nullopt;
  std::optional<UIColor> foregroundColor = std::nullopt;
  std::optional<UIColor> backgroundColor = std::nullopt;
  // The address a tap on these characters opens.
  std::optional<std::string> link = std::nullopt;
  std::optional<NSUnderlineStyle> underlineStyle = std::nullopt;
  std::optional<UIColor> underlineColor = std::nullopt;

  // |other|'s present attributes replace these.
  void merge(const NSAttributes& other);
  bool empty() const;
  bool operator==(const NSAttributes&) const = default;
};

class NSAttributedString {
 public:
  NSAttributedString() = default;
  explicit NSAttributedString(std::string text, NSAttributes attributes = {});

  const std::string& string() const { return text_; }
  // In UTF-16 code units.
  size_t length() const { return length_; }
  // The attributes at |location|, and (when |effective| is given) the run
  // around it that shares them.
  NSAttributes attributesAt(size_t location, NSRange* effective = nullptr) const;
  // Each run that meets |range|, cut to it, in order.
  void enumerateAttributes(NSRange range,
                           const std::function<void(const NSAttributes&, NSRange)>& visit) const;
  NSAttributedString attributedSubstring(NSRange range) const;
  // The ranges that carry a link, with their addresses (neighbouring runs
  // of the same address as one range).
  std::vector<std::pair<NSRange, std::string>> links() const;
  // The link over |location|, if one is.
  std::optional<std::pair<NSRange, std::string>> linkAt(size_t location) const;
  bool operator==(const NSAttributedString&) const = default;

 protected:
  struct Run {
    size_t length = 0;
    NSAttributes attributes;
    bool operator==(const Run&) const = default;
  };
  // Splits the runs so that one starts at |location|; the index of that run.
  size_t splitAt(size_t location);
  void coalesce();
  NSRange clamped(NSRange range) const;

  std::string text_;
  size_t length_ = 0;
  std::vector<Run> runs_;
};

class NSMutableAttributedString : public NSAttributedString {
 public:
  using NSAttributedString::NSAttributedString;
  NSMutableAttributedString(const NSAttributedString& other)  // NOLINT: a mutable copy
      : NSAttributedString(other) {}

  void append(const NSAttributedString& other);
  void append(const std::string& text, NSAttributes attributes = {});
  // Merges |attributes| into those of |range|.
  void addAttributes(const NSAttributes& attributes, NSRange range);
  // Replaces the attributes of |range|.
  void setAttributes(const NSAttributes& attributes, NSRange range);
  // Replaces the characters of |range|; the new ones take the attributes of
  // the first character replaced (or of the one before, at an insertion).
  void replaceCharacters(NSRange range, const std::string& text);
};

// UTF-16 code units of |text| (UTF-8), and conversions of offsets.
size_t Utf16Length(const std::string& text);

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_ATTRIBUTED_STRING_H_
