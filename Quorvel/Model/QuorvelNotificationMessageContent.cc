/*
 * Gives a notice no line of text unless its class overrides formatNotification.
 */
#include "Quorvel/Model/QuorvelNotificationMessageContent.h"

std::optional<std::string> QuorvelNotificationMessageContent::formatNotification(
    const QuorvelMessage*) const {
  return std::nullopt;
}
