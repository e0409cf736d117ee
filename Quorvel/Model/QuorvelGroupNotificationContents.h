// The thirteen notices a group conversation receives when the group changes.
// Each keeps its fields as a JSON object in binaryContent and renders a line
// phrased from the viewer's side, people named by their aliases where known.
#ifndef QUORVEL_MODEL_QUORVELGROUPNOTIFICATIONCONTENTS_H_
#define QUORVEL_MODEL_QUORVELGROUPNOTIFICATIONCONTENTS_H_

#include <optional>
#include <string>
#include <vector>

#include "Quorvel/Model/QuorvelNotificationMessageContent.h"

using QuorvelOptionalText = std::optional<std::string>;
using QuorvelOptionalIds = std::optional<std::vector<std::string>>;

// What the thirteen share: the JSON scheme of their fields and the digest as
// notification text. Not a content of its own.
class QuorvelGroupNotificationContent : public QuorvelNotificationMessageContent {
 public:
  // The subclass's type() and fields() drive this one body, so a new notice needs no encode() of
  // its own.
  std::shared_ptr<QuorvelMessagePayload> encode() const override;
  void decode(const std::shared_ptr<QuorvelMessagePayload>& payload) override;
  // The virtual digest() picks the subclass's text, so both give the same line, or none when the
  // digest is absent.
  std::optional<std::string> formatNotification(const QuorvelMessage* message) const override {
    return digest(message);
  }

  // Stored with each notice, since every fields() lists it, and also the group in which nameOf()
  // looks people up.
  QuorvelOptionalText groupId;

 protected:
  // One JSON key and the field it holds (a text or a list of ids).
  struct Field {
    // The name in the stored JSON, which can differ from the member's name, as with
    // kickedMemberUserIds.
    const char* key;
    // Points into the notice that built the list, so a Field must not outlive that notice. Null
    // when the field is a list of ids; just one of the two pointers is set.
    QuorvelOptionalText* text;
    QuorvelOptionalIds* ids;
  };
  // The fields in writing order.
  virtual std::vector<Field> fields() = 0;
  // Lets the base's encode() reach the number that getContentType() holds, as a static method
  // can't be virtual.
  virtual int64_t type() const = 0;

  // Whether |user| is the current user (two absent ids are equal).
  static bool isViewer(const QuorvelOptionalText& user);
  // For an id eve without a cached name, id gives "eve", user gives "用户<eve>" and manager gives
  // "管理员<eve>".
  enum class Fallback { id, user, manager };
  // The display name of |user| in this group, else the fallback form.
  std::string nameOf(const QuorvelOptionalText& user, Fallback fallback) const;
};

class QuorvelCreateGroupNotificationContent : public QuorvelGroupNotificationContent {
 public:
  std::optional<std::string> digest(const QuorvelMessage* message) const override;
  // Written into the payload by encode(), so changing the number changes what a stored message
  // says it is. The notices here use 104 to 115 and 117, each a different one.
  static int64_t getContentType() { return 104; }
  // The same flag for all thirteen; the file message uses QUORVEL_PERSIST_STORE_AND_COUNT instead.
  static int64_t getContentFlags() { return QUORVEL_PERSIST_STORE; }
  QuorvelOptionalText creatorUserId;
  QuorvelOptionalText groupName;

 protected:
  std::vector<Field> fields() override;
  int64_t type() const override { return getContentType(); }
};

// Covers both joining and being invited: a list holding just the operator reads as joining, any
// other non-empty list as an invitation.
class QuorvelAddGroupMemberNotificationContent : public QuorvelGroupNotificationContent {
 public:
  std::optional<std::string> digest(const QuorvelMessage* message) const override;
  static int64_t getContentType() { return 105; }
  static int64_t getContentFlags() { return QUORVEL_PERSIST_STORE; }
  QuorvelOptionalText operatorUserId;
  QuorvelOptionalIds memberUserIds;

 protected:
  std::vector<Field> fields() override;
  int64_t type() const override { return getContentType(); }
};

class QuorvelKickoffGroupMemberNotificationContent : public QuorvelGroupNotificationContent {
 public:
  std::optional<std::string> digest(const QuorvelMessage* message) const override;
  static int64_t getContentType() { return 106; }
  static int64_t getContentFlags() { return QUORVEL_PERSIST_STORE; }
  QuorvelOptionalText operatorUserId;
  // Stored under "memberUserIds", the key of the add and manager notices too. The member here can
  // be renamed freely, but a new key would lose the lists already stored.
  QuorvelOptionalIds kickedMemberUserIds;

 protected:
  std::vector<Field> fields() override;
  int64_t type() const override { return getContentType(); }
};

class QuorvelQuitGroupNotificationContent : public QuorvelGroupNotificationContent {
 public:
  std::optional<std::string> digest(const QuorvelMessage* message) const override;
  static int64_t getContentType() { return 107; }
  static int64_t getContentFlags() { return QUORVEL_PERSIST_STORE; }
  QuorvelOptionalText operatorUserId;

 protected:
  std::vector<Field> fields() override;
  int64_t type() const override { return getContentType(); }
};

// Has the same keys as the quit and avatar notices, so in a payload the type number alone tells
// the three apart.
class QuorvelDismissGroupNotificationContent : public QuorvelGroupNotificationContent {
 public:
  std::optional<std::string> digest(const QuorvelMessage* message) const override;
  static int64_t getContentType() { return 108; }
  static int64_t getContentFlags() { return QUORVEL_PERSIST_STORE; }
  QuorvelOptionalText operatorUserId;

 protected:
  std::vector<Field> fields() override;
  int64_t type() const override { return getContentType(); }
};

// Either person can be the viewer: as operator the line starts with "你", as target it ends with
// it.
class QuorvelTransferGroupOwnerNotificationContent : public QuorvelGroupNotificationContent {
 public:
  std::optional<std::string> digest(const QuorvelMessage* message) const override;
  static int64_t getContentType() { return 109; }
  static int64_t getContentFlags() { return QUORVEL_PERSIST_STORE; }
  QuorvelOptionalText operatorUserId;
  QuorvelOptionalText targetUserId;

 protected:
  std::vector<Field> fields() override;
  int64_t type() const override { return getContentType(); }
};

class QuorvelChangeGroupNameNotificationContent : public QuorvelGroupNotificationContent {
 public:
  std::optional<std::string> digest(const QuorvelMessage* message) const override;
  static int64_t getContentType() { return 110; }
  static int64_t getContentFlags() { return QUORVEL_PERSIST_STORE; }
  QuorvelOptionalText operatorUserId;
  QuorvelOptionalText groupName;

 protected:
  std::vector<Field> fields() override;
  int64_t type() const override { return getContentType(); }
};

class QuorvelModifyGroupAliasNotificationContent : public QuorvelGroupNotificationContent {
 public:
  std::optional<std::string> digest(const QuorvelMessage* message) const override;
  static int64_t getContentType() { return 111; }
  static int64_t getContentFlags() { return QUORVEL_PERSIST_STORE; }
  QuorvelOptionalText operatorUserId;
  // The alias after the change, taken from the notice; the operator is still named from the cache,
  // which may hold another alias.
  QuorvelOptionalText groupAlias;

 protected:
  std::vector<Field> fields() override;
  int64_t type() const override { return getContentType(); }
};

// Carries no picture and no path to one, just who made the change, so the new avatar has to be
// read elsewhere.
class QuorvelChangeGroupAvatarNotificationContent : public QuorvelGroupNotificationContent {
 public:
  std::optional<std::string> digest(const QuorvelMessage* message) const override;
  static int64_t getContentType() { return 112; }
  static int64_t getContentFlags() { return QUORVEL_PERSIST_STORE; }
  QuorvelOptionalText operatorUserId;

 protected:
  std::vector<Field> fields() override;
  int64_t type() const override { return getContentType(); }
};

// The state travels as text, so a JSON number 1 is not accepted on reading and the digest then
// says muting is off.
class QuorvelGroupMuteNotificationContent : public QuorvelGroupNotificationContent {
 public:
  std::optional<std::string> digest(const QuorvelMessage* message) const override;
  static int64_t getContentType() { return 113; }
  static int64_t getContentFlags() { return QUORVEL_PERSIST_STORE; }
  QuorvelOptionalText operatorUserId;
  QuorvelOptionalText muteState;  // "1" on

 protected:
  std::vector<Field> fields() override;
  int64_t type() const override { return getContentType(); }
};

// The one notice whose operator falls back to the manager form.
class QuorvelGroupJoinTypeNotificationContent : public QuorvelGroupNotificationContent {
 public:
  std::optional<std::string> digest(const QuorvelMessage* message) const override;
  static int64_t getContentType() { return 114; }
  static int64_t getContentFlags() { return QUORVEL_PERSIST_STORE; }
  QuorvelOptionalText operatorUserId;
  QuorvelOptionalText joinType;  // "0" open, "1" members invite, else closed

 protected:
  std::vector<Field> fields() override;
  int64_t type() const override { return getContentType(); }
};

// Counts the other way round from the mute notice: "0" opens private chat, and a missing state
// reads as closed.
class QuorvelGroupPrivateChatNotificationContent : public QuorvelGroupNotificationContent {
 public:
  std::optional<std::string> digest(const QuorvelMessage* message) const override;
  static int64_t getContentType() { return 115; }
  static int64_t getContentFlags() { return QUORVEL_PERSIST_STORE; }
  QuorvelOptionalText operatorUserId;
  QuorvelOptionalText privateChatState;  // "0" allowed

 protected:
  std::vector<Field> fields() override;
  int64_t type() const override { return getContentType(); }
};

// Serves for both appointing and removing managers; managerState picks the wording, and anything
// but "1" reads as removing.
class QuorvelGroupSetManagerNotificationContent : public QuorvelGroupNotificationContent {
 public:
  std::optional<std::string> digest(const QuorvelMessage* message) const override;
  static int64_t getContentType() { return 117; }
  static int64_t getContentFlags() { return QUORVEL_PERSIST_STORE; }
  QuorvelOptionalText operatorUserId;
  QuorvelOptionalText managerState;  // "1" set
  QuorvelOptionalIds memberUserIds;

 protected:
  std::vector<Field> fields() override;
  int64_t type() const override { return getContentType(); }
};

#endif  // QUORVEL_MODEL_QUORVELGROUPNOTIFICATIONCONTENTS_H_
