/*
 * Finds response headers by name and turns an error code into a text for the user.
 */
#include "platform/http/http_message.h"

#include <strings.h>

namespace platform::http {

std::optional<std::string> HttpResponse::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    // The lengths are compared first: strncasecmp over name.size() bytes alone would take
    // "Content-Type" for "Content".
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) {
      return value;
    }
  }
  return std::nullopt;
}

std::string HttpError::localizedDescription() const {
  switch (code) {
    case HttpErrorCode::kCancelled:
      return "已取消";
    case HttpErrorCode::kTimedOut:
      return "请求超时。";
    case HttpErrorCode::kBadUrl:
      return "网址无效。";
    case HttpErrorCode::kCannotFindHost:
      return "未能找到使用指定主机名的服务器。";
    case HttpErrorCode::kCannotConnect:
      return "未能连接到服务器。";
    case HttpErrorCode::kSecureConnectionFailed:
      return "发生了 SSL 错误，无法建立与该服务器的安全连接。";
    case HttpErrorCode::kNetworkLost:
      return "网络连接已中断。";
    // Leaves the switch for the general text below, which a value outside the enum gets too.
    case HttpErrorCode::kFailed:
      break;
  }
  return "发生了未知错误。";
}

}  // namespace platform::http
