/*
 * Sends one heartbeat over a TCP connection of its own and shows in state_ whether it was
 * answered. The constructor packs the request and starts the connect; from then on HandleFDISSet
 * turns each readiness into a step. Writability runs __HandleSpeedTestReq until req_ab_ is used
 * up, then readability runs __HandleSpeedTestResp, which gathers bytes in resp_ab_ until
 * longlink_unpack finds a packet. Both return the next state, so a probe's progress lies in state_
 * and the cursors of the two buffers.
 */
#include "core/stn/src/longlink_speed_test.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/comm/network/netinfo_util.h"
#include "core/comm/socket/socket_address.h"
#include "core/comm/socket/unix_socket.h"
#include "core/comm/time_utils.h"
#include "core/log/qlogger.h"
#include "core/stn/src/longlink_packer.h"

namespace core::stn {

namespace {

constexpr char kLonglinkSpeedTag[] = "core::stn";
constexpr uint32_t kSpeedNoopTaskId = 0xFFFFFFFF;
constexpr uint32_t kOutOfBandCmdId = 72;

// Converts from network order, so the bytes 00 00 00 07 give 7 on a host of either byte order.
uint32_t ReadBigEndian32(const AutoBuffer& buffer, off_t pos) {
  uint32_t value = 0;
  buffer.Read(pos, &value, sizeof(value));
  return ntohl(value);
}

}  // namespace

// The protocol's hooks must be set before construction, since the packet is packed here, with no
// tracker. If the socket cannot be made or set non-blocking, socket_ ends at -1 and no connect is
// started.
LongLinkSpeedTestItem::LongLinkSpeedTestItem(const std::string& ip, uint16_t port)
    : ip_(ip), port_(port) {
  AutoBuffer body(128);
  AutoBuffer extension(128);
  longlink_noop_req_fill(body, extension);
  longlink_pack(longlink_noop_cmd(), kSpeedNoopTaskId, body, extension, req_ab_, nullptr);
  req_ab_.Seek(0, AutoBuffer::ESeekStart);

  socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (socket_ < 0) {
    qerror(kLonglinkSpeedTag).TSF("socket create error, errno:%0", strerror(errno));
    socket_ = -1;
    return;
  }
  if (socket_set_nobio(socket_) != 0) {
    qerror(kLonglinkSpeedTag) << "nobio error";
    close(socket_);
    socket_ = -1;
    return;
  }
  // TCP announces the segment size in its SYN, so this has to come before connect.
  if (getNetInfo() == kWifi) SetTcpMss(socket_);

  socket_address addr(ip_.c_str(), port_);
  before_connect_time_ = GetTickCountMs();
  // Completion shows up as writability (or an error) in the owner's wait.
  (void)connect(socket_, &addr.address(), sizeof(sockaddr_in));
}

LongLinkSpeedTestItem::~LongLinkSpeedTestItem() { CloseSocket(); }

void LongLinkSpeedTestItem::CloseSocket() {
  if (socket_ > 0) {
    close(socket_);
    socket_ = -1;
  }
}

void LongLinkSpeedTestItem::HandleSetFD(SocketSelect& sel) {
  switch (state_) {
    case kProbeConnecting:
    case kProbeSending:
      sel.WatchWrite(socket_);
      sel.WatchRead(socket_);
      sel.WatchException(socket_);
      break;
    // Writability is not watched once the request is out: an idle socket is nearly always
    // writable, and the wait would return at once.
    case kProbeReceiving:
    case kProbeOutOfBand:
      sel.WatchRead(socket_);
      sel.WatchException(socket_);
      break;
    default:
      QASSERT_TEXT("false");
      break;
  }
}

void LongLinkSpeedTestItem::HandleFDISSet(SocketSelect& sel) {
  if (state_ == kProbeSucceeded || state_ == kProbeFailed) return;

  if (sel.IsExceptionSet(socket_)) {
    qerror(kLonglinkSpeedTag)
        .TSF("the socket is error, error:%0", strerror(GetSocketError(socket_)));
    state_ = kProbeFailed;
  } else if (sel.IsWriteSet(socket_)) {
    // Only the first writability marks the end of the connect; a later one in kProbeSending
    // belongs to the rest of the request.
    if (state_ == kProbeConnecting) after_connect_time_ = GetTickCountMs();
    state_ = __HandleSpeedTestReq();
  } else if (sel.IsReadSet(socket_)) {
    state_ = __HandleSpeedTestResp();
  }
}

int LongLinkSpeedTestItem::__HandleSpeedTestReq() {
  ssize_t nwrite = send(socket_, req_ab_.PosPtr(), req_ab_.PosLength(), MSG_NOSIGNAL);
  if (nwrite <= 0) {
    qerror(kLonglinkSpeedTag).TSF("writen send <= 0, errno:%0, nwrite:%1", strerror(errno), nwrite);
    return kProbeFailed;
  }
  qdebug(kLonglinkSpeedTag).TSF("send length:%0", nwrite);
  // A short send leaves the rest for the next round: 20 of 30 bytes sent leave PosLength() at 10
  // and the state at kProbeSending.
  req_ab_.Seek(nwrite, AutoBuffer::ESeekCur);
  return req_ab_.PosLength() == 0 ? kProbeReceiving : kProbeSending;
}

int LongLinkSpeedTestItem::__HandleSpeedTestResp() {
  // A full buffer must grow first: recv with no room returns 0, which would be taken below for a
  // closed peer.
  if (resp_ab_.Capacity() == static_cast<size_t>(resp_ab_.Pos())) {
    resp_ab_.AddCapacity(resp_ab_.Capacity() == 0 ? 1024 : resp_ab_.Capacity());
  }
  ssize_t nrecv = recv(socket_, resp_ab_.PosPtr(), resp_ab_.Capacity() - resp_ab_.Pos(), 0);
  if (nrecv <= 0) {
    qerror(kLonglinkSpeedTag)
        .TSF("recv nrecv <= 0, errno:%0, resp_ab_.Capacity():%1,resp_ab_.Pos():%2", strerror(errno),
             resp_ab_.Capacity(), resp_ab_.Pos());
    return kProbeFailed;
  }
  qdebug(kLonglinkSpeedTag).TSF("recv length:%0", nrecv);
  resp_ab_.Length(resp_ab_.Pos() + nrecv, resp_ab_.Length() + static_cast<size_t>(nrecv));

  uint32_t cmdid = 0;
  uint32_t taskid = 0;
  size_t package_len = 0;
  AutoBuffer body;
  AutoBuffer extension;
  int ret = longlink_unpack(resp_ab_, cmdid, taskid, package_len, body, extension, nullptr);
  if (ret == LONGLINK_UNPACK_CONTINUE) {
    qdebug(kLonglinkSpeedTag)
        .TSF("not recv an package,continue recv, resp_ab_.Length():%0", resp_ab_.Length());
    return kProbeReceiving;
  }
  if (ret == LONGLINK_UNPACK_FALSE) {
    qerror(kLonglinkSpeedTag) << "longlink_unpack false";
    return kProbeFailed;
  }
  if (cmdid == kOutOfBandCmdId) {
    uint32_t type = ReadBigEndian32(body, 16);
    uint32_t time = ReadBigEndian32(body, 20);
    qwarn(kLonglinkSpeedTag).TSF("out of band,nType:%0, nTime:%1", type, time);
    resp_ab_.Length(0, 0);
    return kProbeOutOfBand;
  }
  if (longlink_is_noop_resp(kSpeedNoopTaskId, cmdid, taskid, body, extension))
    return kProbeSucceeded;
  QASSERT_TEXT("false");
  return kProbeFailed;
}

}  // namespace core::stn
