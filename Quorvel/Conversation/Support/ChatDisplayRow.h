// One row of a message list: a day label (or the unread marker) between
// messages, or a message with its index in the list it was built from.
#ifndef QUORVEL_CONVERSATION_SUPPORT_CHATDISPLAYROW_H_
#define QUORVEL_CONVERSATION_SUPPORT_CHATDISPLAYROW_H_

#include <cstddef>
#include <string>
#include <vector>

#include "Quorvel/NativeBridge/QuorvelDisplayMessage.h"

struct ChatDisplayRow {
  enum class Kind { date, message };

  static ChatDisplayRow date(std::string text) { return {Kind::date, std::move(text), {}, 0}; }
  static ChatDisplayRow message(QuorvelDisplayMessage message, size_t index) {
    return {Kind::message, {}, std::move(message), index};
  }

  Kind kind = Kind::date;
  std::string dateText;           // date rows only
  QuorvelDisplayMessage display;  // message rows only
  size_t index = 0;               // message rows only

  bool operator==(const ChatDisplayRow& other) const = default;
};

// The day key of a message: empty when |sentAt| is below 1, else the start
// of its day in the device's calendar, in whole seconds since 1970.
std::string ChatDayKey(int64_t sentAt);

// |messages| with a day row (its day label, read at |nowMillis|) before the
// first message of each day, without an unread marker.
std::vector<ChatDisplayRow> ChatDisplayRowsWithDays(
    const std::vector<QuorvelDisplayMessage>& messages, int64_t nowMillis);

#endif  // QUORVEL_CONVERSATION_SUPPORT_CHATDISPLAYROW_H_
