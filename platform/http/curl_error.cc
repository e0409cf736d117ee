/*
 * Sorts libcurl result codes into the few error kinds the rest of the program tells apart, and
 * carries a text for the log beside the kind. Codes without a case of their own become kFailed, so
 * a new curl code still gives a usable error.
 */
#include "platform/http/curl_error.h"

namespace platform::http {

HttpError HttpErrorFromCurl(CURLcode code, const char* detail) {
  HttpErrorCode kind;
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      kind = HttpErrorCode::kTimedOut;
      break;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      kind = HttpErrorCode::kBadUrl;
      break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      kind = HttpErrorCode::kCannotFindHost;
      break;
    case CURLE_COULDNT_CONNECT:
      kind = HttpErrorCode::kCannotConnect;
      break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      kind = HttpErrorCode::kSecureConnectionFailed;
      break;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      kind = HttpErrorCode::kNetworkLost;
      break;
    default:
      kind = HttpErrorCode::kFailed;
      break;
  }
  std::string description = detail != nullptr && detail[0] != '\0' ? detail : "";
  // A null or empty detail ends up here, so the description falls back to curl's general text for
  // the code, which needs no transfer to be at hand.
  if (description.empty()) description = curl_easy_strerror(code);
  return HttpError{kind, description};
}

}  // namespace platform::http
