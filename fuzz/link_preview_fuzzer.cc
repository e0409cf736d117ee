// Arbitrary bytes as a linked page, read the way the link preview reads it;
// the same bytes as an image address relative to the page, and as the name of
// a media address. Reading may find nothing, never crash; what it finds must
// be valid UTF-8 and a thumbnail must be a web address.
#include <unicode/utf8.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "Quorvel/APIClient/QuorvelURL.h"
#include "Quorvel/AppShell/Loaders/QuorvelLinkPreviewLoader.h"
#include "Quorvel/AppShell/Loaders/QuorvelPageURL.h"
#include "Quorvel/AppShell/Loaders/QuorvelRemoteMediaLoader.h"
#include "Quorvel/AppShell/Loaders/QuorvelText.h"

namespace {

void CheckUTF8(const std::string& text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  int32_t at = 0;
  const auto length = static_cast<int32_t>(text.size());
  while (at < length) {
    UChar32 c;
    U8_NEXT(bytes, at, length, c);
    if (c < 0) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  static const QuorvelLinkPreview fallback =
      QuorvelLinkPreviewLoader::fallbackPreview("https://www.example.com/dir/page.html");
  platform::http::HttpResponse response;
  response.statusCode = 200;
  response.headers.emplace_back("Content-Type", "text/html");

  QuorvelLinkPreview preview = QuorvelLinkPreviewLoader::parsePreview(fallback, input, response);
  CheckUTF8(preview.title);
  CheckUTF8(preview.summary);
  if (preview.urlString != fallback.urlString) abort();
  if (preview.thumbnailURL) {
    auto parts = QuorvelURLSplit(*preview.thumbnailURL);
    if (!parts || (parts->scheme != "http" && parts->scheme != "https")) abort();
  }
  CheckUTF8(QuorvelLinkPreviewLoader::cleanHTMLText(QuorvelDecodeUTF8Lossy(input)));

  QuorvelPageURLResolve(fallback.urlString, input);
  QuorvelPageURLHost(input);
  const std::string name = QuorvelRemoteMediaLoader::CacheFileName(QuorvelTrimmed(input), input);
  if (name.size() > 255 || name.find('/') != std::string::npos) abort();
  return 0;
}
