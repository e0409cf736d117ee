/*
 * Picks the user's text by kind and adds |text| or |code| where that kind carries them.
 */
#include "Quorvel/APIClient/QuorvelClientError.h"

std::string QuorvelClientError::description() const {
  switch (kind) {
    case Kind::transport:
      return "网络错误：" + text;
    case Kind::serverStatus:
      return "服务请求失败（HTTP " + std::to_string(code) + "）";
    case Kind::business:
      return text + "（" + std::to_string(code) + "）";
    case Kind::invalidEndpoint:
      return "服务地址无效";
    case Kind::invalidResponse:
      return "服务返回了无法识别的数据";
    case Kind::missingPayload:
      return "服务响应缺少业务数据";
  }
  // Reached only with a value outside the enumeration.
  return "";
}
