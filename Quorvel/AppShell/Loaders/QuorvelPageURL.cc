/*
 * Splits addresses with QuorvelURLSplit to give either the host or the absolute form of a
 * reference. Resolution takes each part of the target from the reference or from the base, cleans
 * paths with RemoveDotSegments and joins the parts again with Compose. Both entry points give none
 * when a split fails.
 */
#include "Quorvel/AppShell/Loaders/QuorvelPageURL.h"

#include "Quorvel/APIClient/QuorvelURL.h"

namespace {

// Moves the path from input to output one segment at a time, and takes the last segment off output
// again at each "..". For "/a/b/../c" output grows to "/a/b", shrinks to "/a" and ends as "/a/c".
std::string RemoveDotSegments(std::string input) {
  std::string output;
  while (!input.empty()) {
    if (input.rfind("../", 0) == 0) {
      input.erase(0, 3);
    } else if (input.rfind("./", 0) == 0) {
      input.erase(0, 2);
    } else if (input.rfind("/./", 0) == 0) {
      input.replace(0, 3, "/");
    } else if (input == "/.") {
      input = "/";
    } else if (input.rfind("/../", 0) == 0 || input == "/..") {
      // The slash stays in input to start the next segment. With output already empty there is
      // nothing to take off, so "/../g" becomes "/g".
      input = input.size() == 3 ? "/" : input.substr(3);
      size_t cut = output.rfind('/');
      output.resize(cut == std::string::npos ? 0 : cut);
    } else if (input == "." || input == "..") {
      input.clear();
    } else {
      size_t next = input.find('/', input[0] == '/' ? 1 : 0);
      output += input.substr(0, next);
      input = next == std::string::npos ? "" : input.substr(next);
    }
  }
  return output;
}

std::string Compose(const QuorvelURLParts& parts) {
  std::string out = parts.scheme + ":";
  if (parts.hasAuthority) out += "//" + parts.authority;
  out += parts.path;
  if (parts.query) out += "?" + *parts.query;
  if (parts.fragment) out += "#" + *parts.fragment;
  return out;
}

}  // namespace

std::optional<std::string> QuorvelPageURLHost(const std::string& url) {
  std::optional<QuorvelURLParts> parts = QuorvelURLSplit(url);
  if (!parts || !parts->hasAuthority) return std::nullopt;
  // Without an '@' rfind gives npos, and npos + 1 wraps to 0, which keeps the whole authority.
  std::string host = parts->authority.substr(parts->authority.rfind('@') + 1);
  // Brackets are handled before the port, because an address such as "[::1]" has colons of its
  // own.
  if (!host.empty() && host[0] == '[') {
    size_t close = host.find(']');
    host = close == std::string::npos ? "" : host.substr(1, close - 1);
  } else if (size_t colon = host.rfind(':'); colon != std::string::npos) {
    host.resize(colon);
  }
  if (host.empty()) return std::nullopt;
  return host;
}

std::optional<std::string> QuorvelPageURLResolve(const std::string& base,
                                                 const std::string& reference) {
  std::optional<QuorvelURLParts> b = QuorvelURLSplit(base);
  // The empty reference is the base itself, without its fragment.
  std::optional<QuorvelURLParts> r = reference.empty()
                                         ? std::optional<QuorvelURLParts>(QuorvelURLParts{})
                                         : QuorvelURLSplit(reference);
  if (!b || b->scheme.empty() || !r) return std::nullopt;
  QuorvelURLParts t;
  if (!r->scheme.empty()) {
    t = *r;
    t.path = RemoveDotSegments(r->path);
  } else {
    if (r->hasAuthority) {
      t.hasAuthority = true;
      t.authority = r->authority;
      t.path = RemoveDotSegments(r->path);
      t.query = r->query;
    } else {
      if (r->path.empty()) {
        t.path = b->path;
        // The base's query is inherited only when the reference has neither a path nor a query.
        t.query = r->query ? r->query : b->query;
      } else {
        if (r->path[0] == '/') {
          t.path = RemoveDotSegments(r->path);
        } else if (b->hasAuthority && b->path.empty()) {
          t.path = RemoveDotSegments("/" + r->path);
        } else {
          // The base's last segment gives way to the reference: "/b/c/d;p" with "../g" merges to
          // "/b/c/../g" and ends as "/b/g".
          size_t slash = b->path.rfind('/');
          std::string merged =
              (slash == std::string::npos ? "" : b->path.substr(0, slash + 1)) + r->path;
          t.path = RemoveDotSegments(merged);
        }
        t.query = r->query;
      }
      t.hasAuthority = b->hasAuthority;
      t.authority = b->authority;
    }
    t.scheme = b->scheme;
  }
  // The base's fragment is never carried over, whichever branch was taken.
  t.fragment = r->fragment;
  return Compose(t);
}
