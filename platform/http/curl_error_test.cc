/*
 * Checks the mapping from curl codes to error kinds together with the Chinese text each kind
 * shows. One table drives the loop, and separate checks after it cover an empty detail and the
 * cancelled error.
 */
#include "platform/http/curl_error.h"

#include <string>

#include "gtest/gtest.h"

namespace platform::http {
namespace {

// Each failure a person meets reads as one short text, whatever curl said.
TEST(CurlErrorTest, FailuresBecomeTheirKindAndAShortText) {
  struct Case {
    CURLcode curl;
    HttpErrorCode code;
    const char* shown;
  } cases[] = {
      {CURLE_COULDNT_CONNECT, HttpErrorCode::kCannotConnect, "未能连接到服务器。"},
      {CURLE_OPERATION_TIMEDOUT, HttpErrorCode::kTimedOut, "请求超时。"},
      {CURLE_COULDNT_RESOLVE_HOST, HttpErrorCode::kCannotFindHost,
       "未能找到使用指定主机名的服务器。"},
      {CURLE_COULDNT_RESOLVE_PROXY, HttpErrorCode::kCannotFindHost,
       "未能找到使用指定主机名的服务器。"},
      {CURLE_PEER_FAILED_VERIFICATION, HttpErrorCode::kSecureConnectionFailed,
       "发生了 SSL 错误，无法建立与该服务器的安全连接。"},
      {CURLE_SSL_CONNECT_ERROR, HttpErrorCode::kSecureConnectionFailed,
       "发生了 SSL 错误，无法建立与该服务器的安全连接。"},
      {CURLE_RECV_ERROR, HttpErrorCode::kNetworkLost, "网络连接已中断。"},
      {CURLE_URL_MALFORMAT, HttpErrorCode::kBadUrl, "网址无效。"},
      {CURLE_OUT_OF_MEMORY, HttpErrorCode::kFailed, "发生了未知错误。"},
  };
  for (const Case& c : cases) {
    // Names the curl code in a failure message, since the rows share the same expectations.
    SCOPED_TRACE(curl_easy_strerror(c.curl));
    // Each row gets the same English detail, so the shown text can only come from the kind, while
    // the detail must survive unchanged in description.
    const HttpError error = HttpErrorFromCurl(c.curl, "Failed to connect to 127.0.0.1 port 9");
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.localizedDescription(), c.shown);
    EXPECT_EQ(error.description, "Failed to connect to 127.0.0.1 port 9") << "kept for the log";
  }
  EXPECT_EQ(HttpErrorFromCurl(CURLE_COULDNT_CONNECT, "").description,
            curl_easy_strerror(CURLE_COULDNT_CONNECT));
  // Built by hand because HttpErrorFromCurl has no case that yields kCancelled.
  const HttpError cancelled{HttpErrorCode::kCancelled, "cancelled"};
  EXPECT_EQ(cancelled.localizedDescription(), "已取消");
}

}  // namespace
}  // namespace platform::http
