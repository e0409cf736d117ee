// One item a person picked: its file, read off the main thread. Reading
// refuses files larger than kMaxPickedFileBytes with an error the caller can
// show, so no pick can fill the memory.
#ifndef PLATFORM_PICKERS_PICKED_ITEM_H_
#define PLATFORM_PICKERS_PICKED_ITEM_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform::pickers {

inline constexpr uint64_t kMaxPickedFileBytes = 100ull * 1024 * 1024;

enum class ContentType { image, movie, item };

enum class PickerErrorCode { unreadable, tooLarge, wrongType };

struct PickerError {
  PickerErrorCode code = PickerErrorCode::unreadable;
  std::string message;  // for people
};

// The message of a file over the limit.
inline constexpr char kPickedFileTooLargeMessage[] = "文件超过 100 MB，无法读取";

class PickedItem {
 public:
  PickedItem() = default;
  explicit PickedItem(std::string path) : path_(std::move(path)) {}

  const std::string& path() const { return path_; }
  // By the file name's extension: image (jpg, jpeg, png, gif, webp, heic,
  // bmp), movie (mp4, mov, m4v, webm, mkv, avi), and item for every file.
  bool hasItemConformingTo(ContentType type) const;

  // The file's bytes, read on a global queue of user-initiated quality;
  // |completion| runs there too (not on the main queue), with the bytes or
  // the error.
  void loadDataRepresentation(
      ContentType type,
      std::function<void(std::optional<std::string> data, std::optional<PickerError> error)>
          completion) const;
  // The file itself, on the same kind of queue: |completion| may copy it
  // while it runs. The path is the person's own file: never remove it.
  void loadFileRepresentation(
      ContentType type,
      std::function<void(std::optional<std::string> path, std::optional<PickerError> error)>
          completion) const;

 private:
  std::string path_;
};

// Reads the whole file at |path| when it holds at most |limit| bytes. Any thread.
std::optional<std::string> ReadPickedFile(const std::string& path, PickerError* error,
                                          uint64_t limit = kMaxPickedFileBytes);

}  // namespace platform::pickers

#endif  // PLATFORM_PICKERS_PICKED_ITEM_H_
