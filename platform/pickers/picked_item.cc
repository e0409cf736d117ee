/*
 * Judges picked files by their extension and hands out their bytes or path from a background
 * queue. Both load methods copy the path and settle the type check before queueing, so the
 * PickedItem may be gone when the work runs. A wrong type is reported through the same completion
 * on the same queue, never directly to the caller. Loading data goes through ReadPickedFile, which
 * holds the whole file in memory, while loading the file checks only its size and passes on the
 * original path.
 */
#include "platform/pickers/picked_item.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/dispatch/global_queues.h"

namespace platform::pickers {
namespace {

std::string Extension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  // The extension comes with its dot: "/x/a.JPG" gives ".JPG" and ends as "jpg". A name without
  // one gives an empty string, which is in neither list.
  if (!ext.empty()) ext.erase(0, 1);
  // The lambda takes unsigned char because tolower is undefined for negative values, which a plain
  // char can hold for non-ASCII bytes.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return ext;
}

constexpr std::array<const char*, 7> kImageExtensions = {"jpg",  "jpeg", "png", "gif",
                                                         "webp", "heic", "bmp"};
constexpr std::array<const char*, 6> kMovieExtensions = {"mp4", "mov", "m4v", "webm", "mkv", "avi"};

template <size_t N>
bool Among(const std::string& ext, const std::array<const char*, N>& list) {
  return std::any_of(list.begin(), list.end(), [&](const char* e) { return ext == e; });
}

PickerError WrongType() { return {PickerErrorCode::wrongType, "所选文件类型不符"}; }

}  // namespace

bool PickedItem::hasItemConformingTo(ContentType type) const {
  switch (type) {
    case ContentType::image:
      return Among(Extension(path_), kImageExtensions);
    case ContentType::movie:
      return Among(Extension(path_), kMovieExtensions);
    case ContentType::item:
      return !path_.empty();
  }
  return false;
}

std::optional<std::string> ReadPickedFile(const std::string& path, PickerError* error,
                                          uint64_t limit) {
  // Callers that pass no |error| still get the empty result. Its nullopt return converts to the
  // function's optional string.
  auto fail = [error](PickerErrorCode code, std::string message) {
    if (error != nullptr) *error = {code, std::move(message)};
    return std::nullopt;
  };
  std::error_code ec;
  const uint64_t size = std::filesystem::file_size(path, ec);
  if (ec) return fail(PickerErrorCode::unreadable, "无法读取所选文件");
  // Checked before the buffer is allocated, so an oversized file costs no memory. A file of
  // exactly |limit| bytes passes.
  if (size > limit) return fail(PickerErrorCode::tooLarge, kPickedFileTooLargeMessage);
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(PickerErrorCode::unreadable, "无法读取所选文件");
  std::string data;
  data.resize(size_t(size));
  // A file that shrank since it was measured gives fewer bytes than asked for; the count check
  // below then refuses it rather than return a tail of zeros.
  in.read(data.data(), std::streamsize(size));
  // A file that grew past the limit while being read is refused as well.
  if (size_t(in.gcount()) != data.size())
    return fail(PickerErrorCode::unreadable, "无法读取所选文件");
  // Looks for a byte beyond the measured size, so growth during the read is refused even where the
  // new size would still be under the limit.
  if (in.peek() != std::ifstream::traits_type::eof())
    return fail(PickerErrorCode::tooLarge, kPickedFileTooLargeMessage);
  return data;
}

void PickedItem::loadDataRepresentation(
    ContentType type,
    std::function<void(std::optional<std::string>, std::optional<PickerError>)> completion) const {
  dispatch::GlobalQueue(dispatch::QualityOfService::kUserInitiated)
      .Async([path = path_, ok = hasItemConformingTo(type), completion = std::move(completion)] {
        if (!ok) return completion(std::nullopt, WrongType());
        PickerError error;
        std::optional<std::string> data = ReadPickedFile(path, &error);
        if (!data) return completion(std::nullopt, error);
        completion(std::move(data), std::nullopt);
      });
}

void PickedItem::loadFileRepresentation(
    ContentType type,
    std::function<void(std::optional<std::string>, std::optional<PickerError>)> completion) const {
  dispatch::GlobalQueue(dispatch::QualityOfService::kUserInitiated)
      .Async([path = path_, ok = hasItemConformingTo(type), completion = std::move(completion)] {
        if (!ok) return completion(std::nullopt, WrongType());
        std::error_code ec;
        // Only the size is looked up and the file is not opened, so a completion that goes on to
        // read it can still meet an error.
        const uint64_t size = std::filesystem::file_size(path, ec);
        if (ec)
          return completion(std::nullopt,
                            PickerError{PickerErrorCode::unreadable, "无法读取所选文件"});
        if (size > kMaxPickedFileBytes)
          return completion(std::nullopt,
                            PickerError{PickerErrorCode::tooLarge, kPickedFileTooLargeMessage});
        completion(path, std::nullopt);
      });
}

}  // namespace platform::pickers
