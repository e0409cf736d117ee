/*
 * Calls the two address functions directly and compares their results with fixed expectations.
 * Resolution runs through a table against one base with a path and a query, followed by bases and
 * references that need separate treatment; the host test covers ports, user data, brackets and
 * addresses without a host.
 */
#include "Quorvel/AppShell/Loaders/QuorvelPageURL.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(PageURLResolve, FollowsTheStandardReferenceResolution) {
  // The reference resolution examples of the URI standard, base "http://a/b/c/d;p?q".
  const std::string base = "http://a/b/c/d;p?q";
  struct Case {
    std::string reference;
    std::string resolved;
  };
  const std::vector<Case> cases = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {";x", "http://a/b/c/;x"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
  };
  for (const Case& c : cases) {
    // The reference is printed on failure, since the loop would otherwise not tell which row went
    // wrong.
    EXPECT_EQ(QuorvelPageURLResolve(base, c.reference), c.resolved) << c.reference;
  }
  // The base has no path, so the slash between host and file has to be added.
  EXPECT_EQ(QuorvelPageURLResolve("https://example.com", "a.png"), "https://example.com/a.png");
  EXPECT_EQ(QuorvelPageURLResolve("https://example.com/p", "has space.png"), std::nullopt);
  // A base without a scheme is not absolute, even if it splits well.
  EXPECT_EQ(QuorvelPageURLResolve("/relative/base", "a.png"), std::nullopt);
}

TEST(PageURLHost, KeepsTheHostAsWritten) {
  EXPECT_EQ(QuorvelPageURLHost("https://WWW.Example.COM:8080/x"), "WWW.Example.COM");
  EXPECT_EQ(QuorvelPageURLHost("http://user:pw@host/x"), "host");
  EXPECT_EQ(QuorvelPageURLHost("http://[::1]:80/"), "::1");
  // Here the '@' belongs to the path; without an authority there is no host to look for.
  EXPECT_EQ(QuorvelPageURLHost("mailto:a@b"), std::nullopt);
  EXPECT_EQ(QuorvelPageURLHost("http:///path"), std::nullopt);
}

}  // namespace
