// Arbitrary bytes as an App API answer body, decoded the way the client decodes
// it into the envelope of one result type the input chooses; and the same
// text through the URL rules. Decoding may refuse, never crash or throw.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Quorvel/APIClient/QuorvelAPIClient.h"
#include "Quorvel/APIClient/QuorvelAPIRecords.h"
#include "Quorvel/APIClient/QuorvelURL.h"

namespace {

template <typename T>
void Decode(const QuorvelAPIJSON& json) {
  try {
    QuorvelResultEnvelope<T>::fromJSON(json);
  } catch (const std::exception&) {
    // The client turns this into a decoding failure.
  }
}

void CheckURL(const std::string& text) {
  const auto parts = QuorvelURLSplit(text);
  // A text can be made of URL characters and still not split (a broken
  // authority); the other way round is a fault.
  if (parts && !QuorvelURLIsValid(text)) abort();
  if (parts) QuorvelURLIsLoopbackHost(parts->host);
  const std::string encoded = QuorvelURLQueryEncode(text);
  if (!text.empty() && !QuorvelURLIsValid(encoded)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  CheckURL(body);
  QuorvelAPIResult<QuorvelAPIJSON> json = QuorvelParseAnswer(body);
  if (!json.ok()) return 0;
  switch (data[0] % 13) {
    case 0:
      Decode<bool>(*json.value);
      break;
    case 1:
      Decode<QuorvelLoginSession>(*json.value);
      break;
    case 2:
      Decode<QuorvelDiscoveryConfig>(*json.value);
      break;
    case 3:
      Decode<std::vector<QuorvelDiscoveryTopic>>(*json.value);
      break;
    case 4:
      Decode<QuorvelDiscoveryConfigPushEvent>(*json.value);
      break;
    case 5:
      Decode<QuorvelVersionCheck>(*json.value);
      break;
    case 6:
      Decode<QuorvelVersionPushEvent>(*json.value);
      break;
    case 7:
      Decode<QuorvelVersionPackage>(*json.value);
      break;
    case 8:
      Decode<QuorvelStory>(*json.value);
      break;
    case 9:
      Decode<QuorvelStoryListResponse>(*json.value);
      break;
    case 10:
      Decode<std::vector<QuorvelUserOnlineStatus>>(*json.value);
      break;
    case 11:
      Decode<QuorvelLogUploadResponse>(*json.value);
      break;
    default:
      Decode<std::vector<QuorvelStory>>(*json.value);
      break;
  }
  return 0;
}
