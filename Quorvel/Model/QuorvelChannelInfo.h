// A channel as the core stores it.
#ifndef QUORVEL_MODEL_QUORVELCHANNELINFO_H_
#define QUORVEL_MODEL_QUORVELCHANNELINFO_H_

#include <cstdint>
#include <optional>
#include <string>

// A plain record without behaviour: its text fields start unset, which keeps "not known" apart
// from empty, while status and updatedAt start at 0.
class QuorvelChannelInfo {
 public:
  std::optional<std::string> channelId;
  std::optional<std::string> name;
  std::optional<std::string> avatar;
  std::optional<std::string> ownerUserId;
  std::optional<std::string> channelDescription;
  std::optional<std::string> extra;
  std::optional<std::string> secret;
  std::optional<std::string> callbackUrl;
  int64_t status = 0;
  int64_t updatedAt = 0;  // milliseconds
};

#endif  // QUORVEL_MODEL_QUORVELCHANNELINFO_H_
