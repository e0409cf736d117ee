/*
 * Turns a log collection error into the Chinese text for the user, with the file's display name
 * added for the kinds that concern a single file.
 */
#include "Quorvel/APIClient/QuorvelLogCollectionError.h"

std::string QuorvelLogCollectionError::description() const {
  switch (kind) {
    case Kind::fileTooLarge:
      return "日志文件过大：" + displayName;
    case Kind::unreadableFile:
      return "无法读取日志文件：" + displayName;
    case Kind::invalidQlog:
      return "日志文件不是有效的加密 Qlog：" + displayName;
    case Kind::invalidLimits:
      return "日志采集限制配置无效";
    case Kind::totalSizeTooLarge:
      return "日志总大小超过上传限制";
    case Kind::fileCountTooLarge:
      return "日志文件数量超过上传限制";
  }
  return "";
}
