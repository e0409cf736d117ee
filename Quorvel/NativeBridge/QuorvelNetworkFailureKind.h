// The failures the native bridge reports: the key the diagnosis takes as its
// reason, the fixed start of the message (the code follows it), and whether
// the operation's failure handler keeps the bridge alive until it runs.
#ifndef QUORVEL_NATIVEBRIDGE_QUORVELNETWORKFAILUREKIND_H_
#define QUORVEL_NATIVEBRIDGE_QUORVELNETWORKFAILUREKIND_H_

struct QuorvelNetworkFailureKind {
  const char* key;
  const char* prefix;
  bool holdsBridgeWeakly;
};

namespace quorvel_failure {

// The long link did not start at all: the whole message, without a code.
inline constexpr char kConnectStartMessage[] = "Core failed to start the long-link";

// A drop before the link was ever up, and one after.
inline constexpr QuorvelNetworkFailureKind kConnect{"core_connect",
                                                    "Core long-link status=", false};
inline constexpr QuorvelNetworkFailureKind kReconnect{"core_reconnect",
                                                      "Core long-link status=", false};

inline constexpr QuorvelNetworkFailureKind kMessageSend{"message_send", "Core send error=", false};
inline constexpr QuorvelNetworkFailureKind kLinkSend{"link_send", "Core link send error=", false};
inline constexpr QuorvelNetworkFailureKind kPollSend{"poll_send", "Core poll send error=", false};
inline constexpr QuorvelNetworkFailureKind kPollVoteSend{"poll_vote_send",
                                                         "Core poll vote send error=", false};
inline constexpr QuorvelNetworkFailureKind kScheduleSend{"schedule_send",
                                                         "Core schedule send error=", false};
inline constexpr QuorvelNetworkFailureKind kMessageForward{"message_forward",
                                                           "Core forward error=", false};
inline constexpr QuorvelNetworkFailureKind kLocationSend{"location_send",
                                                         "Core location send error=", false};
inline constexpr QuorvelNetworkFailureKind kContactSend{"contact_send",
                                                        "Core contact send error=", false};
// Pictures and encoded images share one message start under two keys.
inline constexpr QuorvelNetworkFailureKind kImageSend{"image_send", "Core image send error=", true};
inline constexpr QuorvelNetworkFailureKind kImageDataSend{"image_data_send",
                                                          "Core image send error=", true};
inline constexpr QuorvelNetworkFailureKind kStickerSend{"sticker_send",
                                                        "Core sticker send error=", true};
inline constexpr QuorvelNetworkFailureKind kVideoSend{"video_send", "Core video send error=", true};
inline constexpr QuorvelNetworkFailureKind kAudioSend{"audio_send", "Core audio send error=", true};
inline constexpr QuorvelNetworkFailureKind kFileSend{"file_send", "Core file send error=", true};
inline constexpr QuorvelNetworkFailureKind kModifyMyDisplayName{
    "modify_my_display_name", "Core modify nickname error=", true};
inline constexpr QuorvelNetworkFailureKind kModifyMyAvatar{"modify_my_avatar",
                                                           "Core modify avatar error=", true};
inline constexpr QuorvelNetworkFailureKind kUploadMyAvatar{"upload_my_avatar",
                                                           "Core avatar upload error=", true};
inline constexpr QuorvelNetworkFailureKind kUploadStoryMedia{
    "upload_story_media", "Core story media upload error=", true};

}  // namespace quorvel_failure

#endif  // QUORVEL_NATIVEBRIDGE_QUORVELNETWORKFAILUREKIND_H_
