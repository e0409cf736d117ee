/*
 * Gives the three packer hooks defaults, so that calls through the pointers work before the
 * protocol has replaced them. With the defaults a tracker is still made, the request buffer stays
 * untouched and no payload decrypts.
 */
#include "core/stn/src/shortlink_packer.h"

namespace core::stn {
namespace {

shortlink_tracker* ShortlinkPackerMakeTracker() { return new shortlink_tracker(); }

void ShortLinkPackNothing(const std::string&, const std::map<std::string, std::string>&,
                          const AutoBuffer&, const AutoBuffer&, AutoBuffer&, shortlink_tracker*) {}

std::unique_ptr<unsigned char[]> DecryptNothing(const unsigned char*, size_t, size_t& out_len, bool,
                                                bool) {
  out_len = 0;
  // __OnResponse takes null as a failed decode, whereas a non-null result of length 0 counts as an
  // empty plaintext.
  return nullptr;
}

}  // namespace

shortlink_tracker* (*shortlink_make_tracker)() = &ShortlinkPackerMakeTracker;
void (*shortlink_pack)(const std::string&, const std::map<std::string, std::string>&,
                       const AutoBuffer&, const AutoBuffer&, AutoBuffer&,
                       shortlink_tracker*) = &ShortLinkPackNothing;
std::unique_ptr<unsigned char[]> (*DecryptPayload)(const unsigned char*, size_t, size_t&, bool,
                                                   bool) = &DecryptNothing;

}  // namespace core::stn
