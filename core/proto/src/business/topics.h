// The short topic names of the publish requests, one per remote operation.
// "MS", "MR", "MD" and "GQNUT" go on the long link only and "ROUTE" on the
// short link only; every other topic may use either link once the long-link
// password is known.
#ifndef CORE_PROTO_SRC_BUSINESS_TOPICS_H_
#define CORE_PROTO_SRC_BUSINESS_TOPICS_H_

namespace core::stn {

// Messages.
inline constexpr char kTopicSendMessage[] = "MS";
inline constexpr char kTopicRecallMessage[] = "MR";
inline constexpr char kTopicDeleteMessage[] = "MD";
inline constexpr char kTopicLoadRemoteMessages[] = "LRM";

// The sync pulls: messages (and chatroom messages), settings, deliveries and
// reads.
inline constexpr char kTopicPullMessage[] = "MP";
inline constexpr char kTopicGetUserSetting[] = "UG";
inline constexpr char kTopicPullDelivery[] = "RCP";
inline constexpr char kTopicPullRead[] = "RDP";

// Media upload tokens: before a send, and for a general upload.
inline constexpr char kTopicGetMediaUploadToken[] = "GMUT";
inline constexpr char kTopicGetGeneralUploadToken[] = "GQNUT";

// Route, profile, settings and device.
inline constexpr char kTopicRoute[] = "ROUTE";
inline constexpr char kTopicModifyMyInfo[] = "MMI";
inline constexpr char kTopicModifyUserSetting[] = "UP";
inline constexpr char kTopicUploadDeviceToken[] = "UDT";

// Users, friends and the black list.
inline constexpr char kTopicSearchUser[] = "US";
inline constexpr char kTopicAddFriendRequest[] = "FAR";
inline constexpr char kTopicHandleFriendRequest[] = "FHR";
inline constexpr char kTopicDeleteFriend[] = "FDL";
inline constexpr char kTopicSetFriendAlias[] = "FALS";
inline constexpr char kTopicBlackList[] = "BLU";
inline constexpr char kTopicFriendPull[] = "FP";
inline constexpr char kTopicFriendRequestPull[] = "FRP";
inline constexpr char kTopicFriendRequestUnreadSync[] = "FRUS";
inline constexpr char kTopicPullUserInfo[] = "UPUI";

// Groups.
inline constexpr char kTopicCreateGroup[] = "GC";
inline constexpr char kTopicAddGroupMember[] = "GAM";
inline constexpr char kTopicKickoffGroupMember[] = "GKM";
inline constexpr char kTopicQuitGroup[] = "GQ";
inline constexpr char kTopicDismissGroup[] = "GD";
inline constexpr char kTopicModifyGroupInfo[] = "GMI";
inline constexpr char kTopicModifyGroupAlias[] = "GMA";
inline constexpr char kTopicTransferGroup[] = "GTG";
inline constexpr char kTopicSetGroupManager[] = "GSM";
inline constexpr char kTopicMuteGroupMember[] = "GMMT";
inline constexpr char kTopicPullGroupInfo[] = "GPGI";
inline constexpr char kTopicPullGroupMember[] = "GPGM";

// Chatrooms.
inline constexpr char kTopicJoinChatroom[] = "CRJ";
inline constexpr char kTopicQuitChatroom[] = "CRQ";
inline constexpr char kTopicGetChatroomInfo[] = "CRI";
inline constexpr char kTopicGetChatroomMemberInfo[] = "CRMI";

// Channels.
inline constexpr char kTopicCreateChannel[] = "CHC";
inline constexpr char kTopicModifyChannelInfo[] = "CHMI";
inline constexpr char kTopicDestroyChannel[] = "CHD";
inline constexpr char kTopicSearchChannel[] = "CHS";
inline constexpr char kTopicListenChannel[] = "CHL";
inline constexpr char kTopicPullChannelInfo[] = "CHP";

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_BUSINESS_TOPICS_H_
