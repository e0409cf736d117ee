/*
 * Shrinks pictures to thumbnails and builds file paths inside the application's home folder.
 * Thumbnails are drawn at a scale chosen by the picture's shape, then long ones are cut to a
 * centred strip. Paths either move from an old container onto the current home or are built under
 * the current user's Documents folder, which is created on the way.
 */
#include "Quorvel/Model/QuorvelUtilities.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "LegacyIM/Service/QuorvelNetworkService.h"
#include "Quorvel/Model/QuorvelText.h"
#include "platform/foundation/app_folders.h"
#include "platform/graphics/image_drawing.h"

namespace {

using platform::uikit::CGRect;
using platform::uikit::CGSize;
using platform::uikit::UIImage;

constexpr double kLongImageRatio = 2.4;
constexpr double kStripSide = 100;
constexpr double kStripLength = 240;

// Joins with exactly one slash after a base that lacks it; an empty component adds nothing, not
// even the slash.
std::string AppendComponent(const std::string& base, const std::string& component) {
  if (component.empty()) return base;
  if (!base.empty() && base.back() == '/') return base + component;
  return base + "/" + component;
}

// The start is capped at the text's end to keep the iterator valid, and the casts are needed
// because tolower is undefined for negative char values.
size_t FindIgnoringCase(const std::string& text, const std::string& word, size_t from) {
  auto it = std::search(text.begin() + std::min(from, text.size()), text.end(), word.begin(),
                        word.end(), [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                        });
  return it == text.end() ? std::string::npos : size_t(it - text.begin());
}

std::string Trim(const std::string& s, const char* chars) {
  size_t b = s.find_first_not_of(chars);
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(chars);
  return s.substr(b, e - b + 1);
}

}  // namespace

std::shared_ptr<UIImage> QuorvelUtilities::generateThumbnail(const std::shared_ptr<UIImage>& image,
                                                             double width, double height) {
  if (!image) return nullptr;
  const CGSize size = image->size();
  const double w = size.width, h = size.height;
  // Written as negated comparisons so that NaN is refused along with zero and negative sides.
  if (!(w > 0) || !(h > 0) || !(width > 0) || !(height > 0)) return nullptr;

  const double r = w / h, q = h / w;
  const bool long_image = r >= kLongImageRatio || q >= kLongImageRatio;
  double s;
  if (!long_image) {
    s = std::min(width / w, height / h);
  } else if (r > kLongImageRatio) {
    // The strip's height becomes 100/240 of the box height: 6000x1000 in a 120 box gives 120 * 100
    // / 1000 / 240 = 0.05, so 300x50 is drawn.
    s = height * kStripSide / h / kStripLength;
  } else {
    s = width * kStripSide / w / kStripLength;
  }
  std::shared_ptr<UIImage> drawn = platform::uikit::DrawImageInSize(*image, {w * s, h * s});
  if (!drawn) return nullptr;
  // Strict comparison, unlike the test for long_image: a ratio of exactly 2.4 is returned uncut.
  if (!(r > kLongImageRatio) && !(q > kLongImageRatio)) return drawn;

  const CGSize out = drawn->size();
  CGRect crop;
  if (r > kLongImageRatio) {
    // 300 wide is cut from (300 - 240) / 2 = 30; a strip of 150 would start at -45, so the start
    // is held at 0 and the full width kept.
    crop = {std::max((out.width - kStripLength) / 2, 0.0), 0, std::min(out.width, kStripLength),
            out.height};
  } else {
    crop = {0, std::max((out.height - kStripLength) / 2, 0.0), out.width,
            std::min(out.height, kStripLength)};
  }
  platform::uikit::CGImageRef cut =
      platform::uikit::CGImageCreateWithImageInRect(drawn->CGImage(), crop);
  // If cutting fails, the uncut drawing is still returned.
  if (!cut) return drawn;
  std::shared_ptr<UIImage> result =
      UIImage::imageWithCGImage(std::move(cut), image->scale(), image->imageOrientation());
  return result ? result : drawn;
}

std::string QuorvelUtilities::getSandBoxFilePath(const std::optional<std::string>& path) {
  const std::string home = platform::foundation::HomeDirectory();
  if (!path || path->empty()) return AppendComponent(home, "Documents");
  std::error_code ec;
  if (std::filesystem::exists(*path, ec)) return *path;

  static const std::string kMarker = "Containers/Data/Application/";
  const size_t marker = path->find(kMarker);
  if (marker == std::string::npos) return *path;
  // npos is the largest size_t, so min() replaces it with any real match.
  size_t earliest = std::string::npos;
  for (const char* word : {"Documents", "Library", "tmp"}) {
    earliest = std::min(earliest, FindIgnoringCase(*path, word, marker));
  }
  if (earliest == std::string::npos) return *path;
  // Cut from the original text, so the folder name keeps its own upper and lower case.
  return AppendComponent(home, path->substr(earliest));
}

std::string QuorvelUtilities::getDocumentPathWithComponent(const std::string& component) {
  std::string folder = platform::foundation::DocumentsDirectory();
  // Without a current user the component lies directly under Documents.
  if (std::optional<std::string> user = QuorvelNetworkService::sharedInstance().userId()) {
    folder = AppendComponent(folder, QuorvelText::trimWhitespace(*user));
  }
  folder = AppendComponent(folder, Trim(component, "/"));
  std::error_code ec;
  // The error code keeps this call from throwing on a file system failure; the path is returned
  // either way.
  std::filesystem::create_directories(folder, ec);
  return folder;
}
