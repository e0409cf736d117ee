// What a failed libcurl transfer becomes: the error kind by the curl code,
// and curl's own words (the transfer's error buffer, else the code's text)
// as the description.
#ifndef PLATFORM_HTTP_CURL_ERROR_H_
#define PLATFORM_HTTP_CURL_ERROR_H_

#include <curl/curl.h>

#include "platform/http/http_message.h"

namespace platform::http {

HttpError HttpErrorFromCurl(CURLcode code, const char* detail);

}  // namespace platform::http

#endif  // PLATFORM_HTTP_CURL_ERROR_H_
