// The encoded form of a message content, field for field the core's content
// record (without the expire duration, which the message carries).
#ifndef QUORVEL_MODEL_QUORVELMESSAGEPAYLOAD_H_
#define QUORVEL_MODEL_QUORVELMESSAGEPAYLOAD_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QuorvelMessagePayload {
 public:
  virtual ~QuorvelMessagePayload() = default;

  int64_t contentType = 0;
  std::optional<std::string> searchableContent;
  std::optional<std::string> pushContent;
  std::optional<std::string> pushData;
  std::optional<std::string> content;
  std::optional<std::string> binaryContent;  // bytes
  std::optional<std::string> localContent;   // never sent
  int64_t mentionedType = 0;
  std::optional<std::vector<std::string>> mentionedTargets;
  std::optional<std::string> extra;
};

// The payload of the media kinds; the IM service also builds one for every
// message it loads, whatever its kind.
class QuorvelMediaMessagePayload : public QuorvelMessagePayload {
 public:
  int64_t mediaType = 0;
  std::optional<std::string> remoteMediaUrl;
  std::optional<std::string> localMediaPath;
};

#endif  // QUORVEL_MODEL_QUORVELMESSAGEPAYLOAD_H_
