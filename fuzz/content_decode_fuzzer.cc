// Every registered content's decoder on an arbitrary payload: the input picks
// the class and fills the payload's texts, bytes and numbers. The classes are
// registered as the app does it, so that the messages a composite embeds are
// rebuilt through the real classes, nested composites included.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <memory>

#include "LegacyIM/Service/QuorvelIMService.h"
#include "Quorvel/Model/QuorvelContentClasses.h"
#include "Quorvel/Model/QuorvelMessage.h"
#include "Quorvel/Model/QuorvelMessagePayload.h"

namespace {

std::optional<std::string> MaybeText(FuzzedDataProvider& in) {
  if (!in.ConsumeBool()) return std::nullopt;
  return in.ConsumeRandomLengthString(4096);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (const auto& c : QuorvelRegisteredContentClasses()) {
    QuorvelIMService::sharedQuorvelIMService().registerMessageContent(c);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const auto& classes = QuorvelRegisteredContentClasses();
  if (classes.empty()) return 0;
  const auto& cls = classes[in.ConsumeIntegralInRange<size_t>(0, classes.size() - 1)];

  auto payload = std::make_shared<QuorvelMediaMessagePayload>();
  payload->contentType = in.ConsumeIntegral<int64_t>();
  payload->mentionedType = in.ConsumeIntegral<int64_t>();
  payload->mediaType = in.ConsumeIntegral<int64_t>();
  payload->searchableContent = MaybeText(in);
  payload->pushContent = MaybeText(in);
  payload->pushData = MaybeText(in);
  payload->localContent = MaybeText(in);
  payload->extra = MaybeText(in);
  payload->remoteMediaUrl = MaybeText(in);
  payload->localMediaPath = MaybeText(in);
  if (in.ConsumeBool()) {
    payload->mentionedTargets = std::vector<std::string>{in.ConsumeRandomLengthString(64)};
  }
  payload->binaryContent = MaybeText(in);
  payload->content = in.ConsumeRemainingBytesAsString();

  auto content = cls.make();
  content->decode(payload);
  QuorvelMessage message;
  message.content = content;
  (void)message.digest();
  (void)content->encode();
  return 0;
}
