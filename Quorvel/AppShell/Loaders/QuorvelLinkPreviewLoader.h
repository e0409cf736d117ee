// Builds the preview of a web page that a link message carries: the page's
// Open Graph or Twitter title, description and image, or its title element,
// read from the start of the page; and, whenever the page cannot be had, a
// preview made of the address alone. loadPreview always answers once, on the
// main queue, with a preview.
#ifndef QUORVEL_APPSHELL_LOADERS_QUORVELLINKPREVIEWLOADER_H_
#define QUORVEL_APPSHELL_LOADERS_QUORVELLINKPREVIEWLOADER_H_

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/AppShell/Loaders/QuorvelLoaderSession.h"
#include "Quorvel/NativeBridge/QuorvelLinkPreview.h"
#include "platform/dispatch/queue.h"
#include "platform/http/http_message.h"

class QuorvelLinkPreviewLoader {
 public:
  using Completion = std::function<void(const QuorvelLinkPreview&)>;

  // Bytes of a page that are read.
  static constexpr size_t kMaxParsedBytes = 262144;

  struct Configuration {
    platform::dispatch::Duration timeoutIntervalForRequest = std::chrono::milliseconds(2500);
    platform::dispatch::Duration timeoutIntervalForResource = std::chrono::seconds(4);
  };

  // The process's loader, made on first use and never released.
  static QuorvelLinkPreviewLoader& shared();

  QuorvelLinkPreviewLoader();
  explicit QuorvelLinkPreviewLoader(const Configuration& configuration);

  // Addresses other than http and https answer at once with the fallback.
  void loadPreview(const std::string& url, Completion completion);

  // Parses on the calling thread (the session's queue) and answers on
  // |mainQueue|.
  static void finishLoad(const std::optional<std::string>& data,
                         const std::optional<platform::http::HttpResponse>& response,
                         const QuorvelLinkPreview& fallback, Completion completion,
                         platform::dispatch::Queue& mainQueue);

  static QuorvelLinkPreview fallbackPreview(const std::string& url);
  static QuorvelLinkPreview parsePreview(
      const QuorvelLinkPreview& fallback, const std::string& data,
      const std::optional<platform::http::HttpResponse>& response);

  // An HTTP answer with a status from 200 to 399 and an HTML type, or none.
  static bool isAcceptableHTMLResponse(const std::optional<platform::http::HttpResponse>& response);
  // Whether a MIME type (none counts) is read as HTML.
  static bool isHTML(const std::optional<std::string>& mimeType);
  // The MIME type a response declares, if any.
  static std::optional<std::string> mimeType(const platform::http::HttpResponse& response);

  static std::string cleanHTMLText(const std::string& text);
  // Name (lower case) to value of the quoted attributes of one tag.
  static std::map<std::string, std::string> parseTagAttributes(const std::string& tag);
  static std::optional<std::string> metaContent(const std::string& page,
                                                const std::vector<std::string>& keys);
  static std::optional<std::string> tagText(const std::string& page, const std::string& tag);

  // The session the store also sends its own link requests through.
  QuorvelLoaderSession& session() { return session_; }

 private:
  QuorvelLoaderSession session_;
};

#endif  // QUORVEL_APPSHELL_LOADERS_QUORVELLINKPREVIEWLOADER_H_
