// The first frame of a picked story video as JPEG bytes.
#ifndef QUORVEL_DISCOVERY_QUORVELSTORYVIDEOTHUMBNAIL_H_
#define QUORVEL_DISCOVERY_QUORVELSTORYVIDEOTHUMBNAIL_H_

#include <optional>
#include <string>

// The frame at 0 s, turned as the file says it is shown, as JPEG of
// quality 0.82; none when the file holds no decodable video. Any thread.
std::optional<std::string> makeStoryVideoThumbnail(const std::string& path);

#endif  // QUORVEL_DISCOVERY_QUORVELSTORYVIDEOTHUMBNAIL_H_
