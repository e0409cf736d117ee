// The base of every message content and the contract each content class
// fulfils: a type number and persistence flags at class level, encode into a
// payload, decode from one, and a one-line digest.
#ifndef QUORVEL_MODEL_QUORVELMESSAGECONTENT_H_
#define QUORVEL_MODEL_QUORVELMESSAGECONTENT_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quorvel/Model/QuorvelMessagePayload.h"

class QuorvelMessage;

// Persist policies of the protocol, the values of getContentFlags.
enum : int64_t {
  QUORVEL_PERSIST_NONE = 0,
  QUORVEL_PERSIST_STORE = 1,
  QUORVEL_PERSIST_STORE_AND_COUNT = 3,
  QUORVEL_PERSIST_TRANSPARENT = 4,
};

// Media types a media content writes into its payload.
enum : int64_t {
  QUORVEL_MEDIA_IMAGE = 1,
  QUORVEL_MEDIA_VOICE = 2,
  QUORVEL_MEDIA_VIDEO = 3,
  QUORVEL_MEDIA_FILE = 4,
  QUORVEL_MEDIA_STICKER = 7,
};

class QuorvelMessageContent {
 public:
  QuorvelMessageContent() = default;
  virtual ~QuorvelMessageContent() = default;

  // A fresh payload of type 0 carrying only extra.
  virtual std::shared_ptr<QuorvelMessagePayload> encode() const;
  // Takes extra from the payload; an absent payload clears it.
  virtual void decode(const std::shared_ptr<QuorvelMessagePayload>& payload);
  virtual std::optional<std::string> digest(const QuorvelMessage* message) const;

  static int64_t getContentType() { return 0; }
  static int64_t getContentFlags() { return 0; }

  std::optional<std::string> extra;

 protected:
  // A fresh payload (or media payload) of |type| carrying this content's
  // extra, for the encoders of the subclasses.
  template <class Payload = QuorvelMessagePayload>
  std::shared_ptr<Payload> makePayload(int64_t type) const {
    auto payload = std::make_shared<Payload>();
    payload->contentType = type;
    payload->extra = extra;
    return payload;
  }
};

// A content class as the registry keeps it: its class-level operations and
// the plain initialiser. A class whose getContentType is empty has no type.
struct QuorvelMessageContentClass {
  std::string name;
  std::function<int64_t()> getContentType;
  std::function<int64_t()> getContentFlags;
  std::function<std::shared_ptr<QuorvelMessageContent>()> make;

  template <class T>
  static QuorvelMessageContentClass of(std::string name) {
    return {std::move(name), &T::getContentType, &T::getContentFlags,
            [] { return std::make_shared<T>(); }};
  }
};

#endif  // QUORVEL_MODEL_QUORVELMESSAGECONTENT_H_
