// The face of one short-link attempt as the short-link task manager sees it:
// hand over the encoded request, then hear back through the callbacks, which
// the link calls on its own worker thread. Destroying a link stops it.
#ifndef CORE_STN_SRC_SHORTLINK_INTERFACE_H_
#define CORE_STN_SRC_SHORTLINK_INTERFACE_H_

#include <boost/function.hpp>
#include <cstdint>
#include <string>

#include "core/comm/autobuffer.h"
#include "core/stn/src/connect_profile.h"
#include "core/stn/stn.h"

namespace core::stn {

class ShortLinkInterface {
 public:
  virtual ~ShortLinkInterface() = default;

  // Takes over both buffers (they are left empty) and starts the attempt.
  virtual void SendRequest(AutoBuffer& buf_req, AutoBuffer& buffer_extend) = 0;
  virtual ConnectProfile Profile() const { return ConnectProfile(); }

  // An exchange with one address failed; |line| only tells the reporting place.
  boost::function<void(int line, ErrCmdType err_type, int err_code, const std::string& ip,
                       const std::string& host, uint16_t port)>
      func_network_report;
  // At most once: the outcome of the attempt (not after a cancellation).
  boost::function<void(ShortLinkInterface* worker, ErrCmdType err_type, int status,
                       AutoBuffer& body, AutoBuffer& extension, bool connected,
                       ConnectProfile& conn_profile)>
      OnResponse;
  // Once the TCP connection stands, before the request is sent.
  boost::function<void(ShortLinkInterface* worker)> OnSend;
  // After every receive: bytes cached and received so far.
  boost::function<void(ShortLinkInterface* worker, unsigned int cached_size,
                       unsigned int total_size)>
      OnRecv;
};

}  // namespace core::stn

#endif  // CORE_STN_SRC_SHORTLINK_INTERFACE_H_
