// The URL rules of the App API client: which texts count as URLs, how a URL
// splits into its parts, and the percent-encoding of query items.
#ifndef QUORVEL_APICLIENT_QUORVELURL_H_
#define QUORVEL_APICLIENT_QUORVELURL_H_

#include <optional>
#include <string>

struct QuorvelURLParts {
  std::string scheme;  // lower case; empty for a relative reference
  bool hasAuthority = false;
  std::string authority;
  std::string host;  // lower case, without the brackets of an IPv6 address
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

// A URL or relative reference made only of the characters URLs may hold, with
// well-formed percent escapes; never the empty text.
bool QuorvelURLIsValid(const std::string& text);
// The parts of a valid URL; none for an invalid one.
std::optional<QuorvelURLParts> QuorvelURLSplit(const std::string& text);
// Every byte but letters, digits and "-._~" as %XX.
std::string QuorvelURLQueryEncode(const std::string& text);
// localhost, 127.0.0.0/8 and ::1.
bool QuorvelURLIsLoopbackHost(const std::string& host);

#endif  // QUORVEL_APICLIENT_QUORVELURL_H_
