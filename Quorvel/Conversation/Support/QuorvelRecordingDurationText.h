// The text of the voice recording timer: hours, minutes and seconds of the
// elapsed whole seconds, two digits each at least ("%02d:%02d:%02d"); hours
// are not wrapped, so 100 hours show three hour digits.
#ifndef QUORVEL_CONVERSATION_SUPPORT_QUORVELRECORDINGDURATIONTEXT_H_
#define QUORVEL_CONVERSATION_SUPPORT_QUORVELRECORDINGDURATIONTEXT_H_

#include <string>

// The fraction is dropped toward zero; negative and NaN count as 0, and a
// value past the 64-bit range (infinity included) as the largest one.
std::string formatRecordingDuration(double seconds);

#endif  // QUORVEL_CONVERSATION_SUPPORT_QUORVELRECORDINGDURATIONTEXT_H_
