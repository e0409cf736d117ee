/*
 * Fetches a web page and picks a title, a summary and an image address out of its HTML with
 * regular expressions. loadPreview first makes a fallback from the address, then sends the request
 * through the session; the session's callback hands the result to finishLoad, which parses it
 * there and posts the preview to the main queue. parsePreview replaces the fallback field by
 * field, so a page with a title but no description keeps the address as its summary. The helpers
 * in the unnamed namespace work on UTF-16, and the public text functions wrap them for UTF-8
 * callers.
 */
#include "Quorvel/AppShell/Loaders/QuorvelLinkPreviewLoader.h"

#include <unicode/ustring.h>

#include <utility>

#include "Quorvel/APIClient/QuorvelURL.h"
#include "Quorvel/AppShell/Loaders/QuorvelHTMLPattern.h"
#include "Quorvel/AppShell/Loaders/QuorvelPageURL.h"
#include "Quorvel/AppShell/Loaders/QuorvelText.h"
#include "platform/dispatch/global_queues.h"

namespace {

// The order within a key list gives no precedence, since MetaContentUTF16 takes the first fitting
// tag of the page. Keys must be in lower case, because the tag's own key is lowered before the
// comparison.
const std::vector<std::string>& TitleKeys() {
  static const std::vector<std::string> keys = {"og:title", "twitter:title"};
  return keys;
}
const std::vector<std::string>& SummaryKeys() {
  static const std::vector<std::string> keys = {"og:description", "description",
                                                "twitter:description"};
  return keys;
}
const std::vector<std::string>& ImageKeys() {
  static const std::vector<std::string> keys = {"og:image", "twitter:image"};
  return keys;
}

const QuorvelHTMLPattern& MetaTagPattern() {
  static const QuorvelHTMLPattern pattern("<meta\\b[^>]*>");
  return pattern;
}
// Group 1 is the name, group 2 the opening quote and group 3 the value. The "\2" asks for the same
// quote at the end, so content="A 'quoted' one" keeps its inner quotes.
const QuorvelHTMLPattern& AttributePattern() {
  static const QuorvelHTMLPattern pattern("([A-Za-z_:][A-Za-z0-9_.:-]*)\\s*=\\s*([\\\"'])(.*?)\\2");
  return pattern;
}
const QuorvelHTMLPattern& InnerTagPattern() {
  static const QuorvelHTMLPattern pattern("<[^>]+>");
  return pattern;
}
const QuorvelHTMLPattern& TitleElementPattern() {
  static const QuorvelHTMLPattern pattern("<title\\b[^>]*>(.*?)</title>");
  return pattern;
}

// Any other element is found with a pattern of its own, made for the call.
std::optional<std::u16string> FirstElementText(const std::u16string& page, const std::string& tag) {
  std::vector<QuorvelHTMLPattern::Groups> found;
  if (tag == "title") {
    found = TitleElementPattern().matches(page, 1);
  } else {
    // |tag| becomes part of the expression as it stands, so it has to be a plain element name. If
    // the expression does not compile, matches returns nothing and the element counts as absent.
    QuorvelHTMLPattern pattern("<" + tag + "\\b[^>]*>(.*?)</" + tag + ">");
    found = pattern.matches(page, 1);
  }
  if (found.empty() || found[0].size() < 2) return std::nullopt;
  return found[0][1];
}

std::string LowercasedAscii(const std::string& text) {
  std::u16string utf16 = QuorvelHTMLPattern::ToUTF16(text);
  UErrorCode status = U_ZERO_ERROR;
  // Lowering can change the length, so a first call measures the result. The mapping covers
  // Unicode letters too, not just ASCII.
  int32_t length =
      u_strToLower(nullptr, 0, utf16.data(), static_cast<int32_t>(utf16.size()), "", &status);
  std::u16string lower(static_cast<size_t>(length), u'\0');
  status = U_ZERO_ERROR;
  u_strToLower(lower.data(), length, utf16.data(), static_cast<int32_t>(utf16.size()), "", &status);
  if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return text;
  return QuorvelHTMLPattern::ToUTF8(lower);
}

// |from| must not be empty: find would then succeed at every position and the loop would not end.
// The search goes on behind the inserted text, so "&amp;amp;" becomes "&amp;" and is not decoded
// again.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

std::string CleanUTF16(const std::u16string& text) {
  // Tags are removed before entities are decoded; in the other order "&lt;tag&gt;" would turn into
  // a tag and vanish. A tag leaves a space, so words on either side of it do not run together.
  std::string out =
      QuorvelTrimmed(QuorvelHTMLPattern::ToUTF8(InnerTagPattern().replaceAll(text, u" ")));
  // "&amp;" goes last, so that an escaped entity ("&amp;lt;") stays as written.
  static const std::pair<const char*, const char*> kEntities[] = {
      {"&quot;", "\""}, {"&#39;", "'"},  {"&apos;", "'"}, {"&lt;", "<"},
      {"&gt;", ">"},    {"&nbsp;", " "}, {"&amp;", "&"},
  };
  for (const auto& [entity, character] : kEntities) ReplaceAll(out, entity, character);
  return out;
}

std::optional<std::string> MetaContentUTF16(const std::u16string& page,
                                            const std::vector<std::string>& keys) {
  for (const QuorvelHTMLPattern::Groups& tag : MetaTagPattern().matches(page)) {
    std::map<std::string, std::string> attributes =
        QuorvelLinkPreviewLoader::parseTagAttributes(QuorvelHTMLPattern::ToUTF8(tag[0]));
    auto key = attributes.find("property");
    // "name" counts only when the tag has no "property" at all: a tag with property="og:type" and
    // name="og:title" is not a title.
    if (key == attributes.end()) key = attributes.find("name");
    if (key == attributes.end()) continue;
    const std::string wanted = LowercasedAscii(key->second);
    bool matches = false;
    for (const std::string& k : keys) matches = matches || k == wanted;
    if (!matches) continue;
    auto content = attributes.find("content");
    if (content == attributes.end()) continue;
    std::string cleaned = CleanUTF16(QuorvelHTMLPattern::ToUTF16(content->second));
    // A wanted tag whose content cleans to nothing does not end the search, so a later tag can
    // still supply the value.
    if (!cleaned.empty()) return cleaned;
  }
  return std::nullopt;
}

}  // namespace

QuorvelLinkPreviewLoader& QuorvelLinkPreviewLoader::shared() {
  static auto* loader = new QuorvelLinkPreviewLoader();
  return *loader;
}

namespace {

QuorvelLoaderSessionConfiguration SessionConfiguration(
    const QuorvelLinkPreviewLoader::Configuration& configuration) {
  QuorvelLoaderSessionConfiguration session;
  session.timeoutIntervalForRequest = configuration.timeoutIntervalForRequest;
  session.timeoutIntervalForResource = configuration.timeoutIntervalForResource;
  session.additionalHeaders = {{"Accept", "text/html,application/xhtml+xml"},
                               {"User-Agent", "Quorvel/1.0 LinkPreview"}};
  return session;
}

}  // namespace

QuorvelLinkPreviewLoader::QuorvelLinkPreviewLoader() : QuorvelLinkPreviewLoader(Configuration()) {}

QuorvelLinkPreviewLoader::QuorvelLinkPreviewLoader(const Configuration& configuration)
    : session_(SessionConfiguration(configuration)) {}

void QuorvelLinkPreviewLoader::loadPreview(const std::string& url, Completion completion) {
  QuorvelLinkPreview fallback = fallbackPreview(url);
  std::optional<QuorvelURLParts> parts = QuorvelURLSplit(url);
  if (!parts || (parts->scheme != "http" && parts->scheme != "https")) {
    // This runs the completion before loadPreview returns, on the caller's thread, so callers must
    // be ready for it by then.
    completion(fallback);
    return;
  }
  // The queue is looked up at the time of the call and kept as a pointer, so it has to outlive the
  // request.
  platform::dispatch::Queue* main = &platform::dispatch::MainQueue();
  platform::http::HttpRequest request;
  request.url = url;
  request.method = "GET";
  // The session bounds the silence (2.5 s) and the whole transfer (4 s).
  session_.dataTask(std::move(request), [main, fallback, completion = std::move(completion)](
                                            platform::http::HttpResult result) {
    std::optional<std::string> data;
    std::optional<platform::http::HttpResponse> response;
    // A failed request leaves both values empty, which finishLoad turns into the fallback.
    if (result.ok()) {
      data = std::move(result.body);
      response = std::move(result.response);
    }
    finishLoad(data, response, fallback, completion, *main);
  });
}

void QuorvelLinkPreviewLoader::finishLoad(
    const std::optional<std::string>& data,
    const std::optional<platform::http::HttpResponse>& response, const QuorvelLinkPreview& fallback,
    Completion completion, platform::dispatch::Queue& mainQueue) {
  // Parsing comes before the post, so the main queue does no regular expression work. The posted
  // block owns its preview and completion and refers to none of the parameters.
  QuorvelLinkPreview preview = data ? parsePreview(fallback, *data, response) : fallback;
  mainQueue.Async(
      [preview = std::move(preview), completion = std::move(completion)] { completion(preview); });
}

QuorvelLinkPreview QuorvelLinkPreviewLoader::fallbackPreview(const std::string& url) {
  QuorvelLinkPreview preview;
  preview.summary = url;
  preview.urlString = url;
  std::optional<std::string> host = QuorvelPageURLHost(url);
  if (host && host->rfind("www.", 0) == 0) host = host->substr(4);
  preview.title = host && !host->empty() ? *host : url;
  return preview;
}

std::optional<std::string> QuorvelLinkPreviewLoader::mimeType(
    const platform::http::HttpResponse& response) {
  std::optional<std::string> header = response.Header("Content-Type");
  if (!header) return std::nullopt;
  // "text/html; charset=utf-8" gives "text/html". Without a semicolon find returns npos and substr
  // takes the whole header.
  std::string type = QuorvelTrimmed(header->substr(0, header->find(';')));
  if (type.empty()) return std::nullopt;
  return type;
}

bool QuorvelLinkPreviewLoader::isHTML(const std::optional<std::string>& mimeType) {
  if (!mimeType) return true;
  const std::string lower = LowercasedAscii(*mimeType);
  return lower == "text/html" || lower == "application/xhtml+xml";
}

bool QuorvelLinkPreviewLoader::isAcceptableHTMLResponse(
    const std::optional<platform::http::HttpResponse>& response) {
  // A missing response is refused here, although a response without a type passes isHTML.
  if (!response || response->statusCode < 200 || response->statusCode > 399) return false;
  return isHTML(mimeType(*response));
}

QuorvelLinkPreview QuorvelLinkPreviewLoader::parsePreview(
    const QuorvelLinkPreview& fallback, const std::string& data,
    const std::optional<platform::http::HttpResponse>& response) {
  if (data.empty() || !isAcceptableHTMLResponse(response)) return fallback;
  // The cut is made in bytes before decoding, so it can split a character; the lossy decoding
  // turns the remains into a replacement character.
  const std::u16string page = QuorvelHTMLPattern::ToUTF16(
      QuorvelDecodeUTF8Lossy(std::string_view(data).substr(0, kMaxParsedBytes)));

  QuorvelLinkPreview preview;
  std::optional<std::string> title = MetaContentUTF16(page, TitleKeys());
  if (!title) {
    if (std::optional<std::u16string> element = FirstElementText(page, "title")) {
      std::string cleaned = CleanUTF16(*element);
      if (!cleaned.empty()) title = cleaned;
    }
  }
  preview.title = title.value_or(fallback.title);
  preview.summary = MetaContentUTF16(page, SummaryKeys()).value_or(fallback.summary);
  if (std::optional<std::string> image = MetaContentUTF16(page, ImageKeys())) {
    std::optional<std::string> resolved = QuorvelPageURLResolve(fallback.urlString, *image);
    // Only a web address is kept: anything else would be fetched or opened
    // by whoever shows the preview.
    if (resolved) {
      std::optional<QuorvelURLParts> parts = QuorvelURLSplit(*resolved);
      if (parts && (parts->scheme == "http" || parts->scheme == "https") && parts->hasAuthority) {
        preview.thumbnailURL = resolved;
      }
    }
  }
  preview.urlString = fallback.urlString;
  return preview;
}

std::string QuorvelLinkPreviewLoader::cleanHTMLText(const std::string& text) {
  return CleanUTF16(QuorvelHTMLPattern::ToUTF16(text));
}

std::map<std::string, std::string> QuorvelLinkPreviewLoader::parseTagAttributes(
    const std::string& tag) {
  std::map<std::string, std::string> attributes;
  for (const QuorvelHTMLPattern::Groups& match :
       AttributePattern().matches(QuorvelHTMLPattern::ToUTF16(tag))) {
    if (match.size() < 4) continue;
    // Assignment lets a later attribute replace an earlier one of the same name, whatever the case
    // of either. Values stay undecoded; MetaContentUTF16 cleans the one it uses.
    attributes[LowercasedAscii(QuorvelHTMLPattern::ToUTF8(match[1]))] =
        QuorvelHTMLPattern::ToUTF8(match[3]);
  }
  return attributes;
}

std::optional<std::string> QuorvelLinkPreviewLoader::metaContent(
    const std::string& page, const std::vector<std::string>& keys) {
  return MetaContentUTF16(QuorvelHTMLPattern::ToUTF16(page), keys);
}

std::optional<std::string> QuorvelLinkPreviewLoader::tagText(const std::string& page,
                                                             const std::string& tag) {
  std::optional<std::u16string> element = FirstElementText(QuorvelHTMLPattern::ToUTF16(page), tag);
  if (!element) return std::nullopt;
  std::string cleaned = CleanUTF16(*element);
  // An element holding just tags or blanks gives the same answer as one that is absent.
  if (cleaned.empty()) return std::nullopt;
  return cleaned;
}
