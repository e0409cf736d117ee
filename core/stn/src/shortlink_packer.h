// The short link's request format and answer decryption belong to the IM
// protocol: these process-wide hooks are filled by the protocol when its code
// is initialised. The defaults write no request and decrypt nothing.
#ifndef CORE_STN_SRC_SHORTLINK_PACKER_H_
#define CORE_STN_SRC_SHORTLINK_PACKER_H_

#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "core/comm/autobuffer.h"

namespace core::stn {

// Per-link state of the packer; the short link makes one per link.
class shortlink_tracker {
 public:
  virtual ~shortlink_tracker() = default;
};

extern shortlink_tracker* (*shortlink_make_tracker)();

// Fills |out_buff| with one complete HTTP/1.1 request for |url|.
extern void (*shortlink_pack)(const std::string& url,
                              const std::map<std::string, std::string>& headers,
                              const AutoBuffer& body, const AutoBuffer& extension,
                              AutoBuffer& out_buff, shortlink_tracker* tracker);

// The plaintext of an encrypted answer payload, or null with |out_len| 0 when
// it cannot be decrypted.
extern std::unique_ptr<unsigned char[]> (*DecryptPayload)(const unsigned char* data, size_t len,
                                                          size_t& out_len, bool force_builtin_key,
                                                          bool check_clock);

}  // namespace core::stn

#endif  // CORE_STN_SRC_SHORTLINK_PACKER_H_
