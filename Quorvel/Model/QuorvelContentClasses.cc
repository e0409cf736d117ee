#include "Quorvel/Model/QuorvelContentClasses.h"

#include "Quorvel/Model/QuorvelStreamingTextMessageContent.h"
#include "Quorvel/Model/QuorvelTextMessageContent.h"
#include "Quorvel/Model/QuorvelTranscriptionMessageContent.h"
#include "Quorvel/Model/QuorvelTypingMessageContent.h"

const std::vector<QuorvelMessageContentClass>& QuorvelRegisteredContentClasses() {
  using C = QuorvelMessageContentClass;
  static const std::vector<C> classes = {
      C::of<QuorvelTextMessageContent>("QuorvelTextMessageContent"),
      C::of<QuorvelStreamingTextGeneratingMessageContent>(
          "QuorvelStreamingTextGeneratingMessageContent"),
      C::of<QuorvelStreamingTextGeneratedMessageContent>(
          "QuorvelStreamingTextGeneratedMessageContent"),
      C::of<QuorvelTranscriptionMessageContent>("QuorvelTranscriptionMessageContent"),
      C::of<QuorvelTypingMessageContent>("QuorvelTypingMessageContent"),
  };
  return classes;
}
