/*
 * Fills a file content from a local path or a received payload, carrying the name as searchable
 * text and the size as decimal text.
 */
#include "Quorvel/Model/QuorvelFileMessageContent.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

std::shared_ptr<QuorvelFileMessageContent> QuorvelFileMessageContent::initFromPath(
    const std::optional<std::string>& path) {
  auto content = std::make_shared<QuorvelFileMessageContent>();
  if (!path || path->empty()) return content;
  content->setLocalPath(*path);
  // Trailing slashes go first, so "/a/b/" gives the name "b" and not an empty one.
  std::string trimmed = *path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const size_t slash = trimmed.rfind('/');
  content->name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
  struct stat st;
  // A path that cannot be examined gives size 0, not a failure.
  content->size = stat(path->c_str(), &st) == 0 ? int64_t(st.st_size) : 0;
  return content;
}

std::shared_ptr<QuorvelMessagePayload> QuorvelFileMessageContent::encode() const {
  auto payload = makeMediaPayload(getContentType(), QUORVEL_MEDIA_FILE, name);
  payload->content = std::to_string(size);
  return payload;
}

void QuorvelFileMessageContent::decode(const std::shared_ptr<QuorvelMessagePayload>& payload) {
  auto media = decodeMedia(payload);
  if (!media) return;
  name = media->searchableContent;
  // A length past 64 bits is no file's: unknown, as a missing one is.
  errno = 0;
  // Text without leading digits also reads as 0, and "12x" reads as 12.
  size = std::strtoll(media->content.value_or("0").c_str(), nullptr, 10);
  if (errno == ERANGE) size = 0;
}
