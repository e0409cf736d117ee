// The short-link packer of the IM protocol: it writes each short-link task as
// one complete HTTP/1.1 request. "/im" and "/route" are protocol requests: a
// POST of the Base64 text of the encrypted request wrapper, with the device's
// identity in the "cid" (and, for "/route", "userId") header, encrypted with
// the built-in key. Any other path (media uploads) is sent as its raw body,
// with the method and headers that the task's header-map text names.
//
// A header name or value, or the path, that holds CR or LF would add lines
// of its own to the request: such a request is not written at all, and the
// transport fails the task.
#ifndef CORE_PROTO_SRC_IM_SHORTLINK_PACKER_H_
#define CORE_PROTO_SRC_IM_SHORTLINK_PACKER_H_

#include <map>
#include <string>

#include "core/comm/autobuffer.h"
#include "core/stn/src/shortlink_packer.h"

namespace core::proto {

using core::stn::shortlink_tracker;

shortlink_tracker* shortlink_tracker_new();
// For "/im" and "/route" |body| holds the request topic and |extension| the
// encoded request; for other paths |body| holds the bytes to send and
// |extension| the header-map text ({"name":"value"} items, "method" among
// them, with '"' and '\' escaped by a backslash). |out_buff| is left empty
// when the request is refused.
void shortlink_pack(const std::string& url, const std::map<std::string, std::string>& headers,
                    const AutoBuffer& body, const AutoBuffer& extension, AutoBuffer& out_buff,
                    shortlink_tracker* tracker);

void InstallShortLinkPacker();

namespace internal {
// Forgets the cached encodings, so that a test's own device facts and key
// are used, whatever an earlier test of the process made them from.
void ResetEncodedIdentityForTesting();
}  // namespace internal

}  // namespace core::proto

namespace core::stn {

// Base64 of the device's client id encrypted with the built-in key; made on
// first use and kept for the process. Empty while it cannot be made (no
// built-in key yet).
std::string EncodedClientId();
// The same for the account user name; made again for every route request,
// so that a new account's name is used from its first route request on.
std::string EncodedUserId();

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_IM_SHORTLINK_PACKER_H_
