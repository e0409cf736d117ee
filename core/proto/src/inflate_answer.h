// Inflating the compressed body of a publish answer (zlib or gzip header).
#ifndef CORE_PROTO_SRC_INFLATE_ANSWER_H_
#define CORE_PROTO_SRC_INFLATE_ANSWER_H_

#include <cstddef>
#include <string>

namespace core::stn {

// A server answer may not make the client allocate more than this.
constexpr size_t kMaxInflatedAnswer = 64u * 1024 * 1024;

// Inflates one whole stream from |data| into |out|. False for a corrupt or
// truncated stream, or one that would inflate past |max_out| bytes.
bool InflateAnswer(const unsigned char* data, size_t len, std::string* out,
                   size_t max_out = kMaxInflatedAnswer);

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_INFLATE_ANSWER_H_
