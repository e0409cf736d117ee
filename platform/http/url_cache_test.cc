/*
 * Checks replacement, emptying, eviction by age and the refusal of oversized answers through the
 * cache's public calls.
 */
#include "platform/http/url_cache.h"

#include <string>

#include "gtest/gtest.h"

namespace platform::http {
namespace {

// Adds no headers, so the size counted for an answer is its URL plus its body.
CachedResponse Answer(const std::string& body) {
  CachedResponse cached;
  cached.response.statusCode = 200;
  cached.body = body;
  return cached;
}

TEST(URLCacheTest, KeepsAnswersByURLUntilEmptied) {
  URLCache cache;
  cache.storeCachedResponse("https://a.example/x", Answer("first"));
  cache.storeCachedResponse("https://a.example/x", Answer("second"));
  cache.storeCachedResponse("https://a.example/y", Answer("other"));
  ASSERT_TRUE(cache.cachedResponse("https://a.example/x").has_value());
  EXPECT_EQ(cache.cachedResponse("https://a.example/x")->body, "second");
  // Two URLs were stored three times in all; the repeated one counts once.
  EXPECT_EQ(cache.count(), 2u);

  cache.removeAllCachedResponses();
  EXPECT_EQ(cache.count(), 0u);
  EXPECT_EQ(cache.currentBytes(), 0u);
  EXPECT_FALSE(cache.cachedResponse("https://a.example/x").has_value());
}

TEST(URLCacheTest, StaysWithinItsBudgetDroppingTheOldestFirst) {
  const std::string body(40, 'b');
  // Each answer counts 42 bytes, 2 for the URL and 40 for the body: two make 84, a third would
  // make 126, so u1 has to go.
  URLCache cache(100);  // room for two of these answers
  cache.storeCachedResponse("u1", Answer(body));
  cache.storeCachedResponse("u2", Answer(body));
  cache.storeCachedResponse("u3", Answer(body));
  EXPECT_FALSE(cache.cachedResponse("u1").has_value());
  EXPECT_TRUE(cache.cachedResponse("u2").has_value());
  EXPECT_TRUE(cache.cachedResponse("u3").has_value());
  EXPECT_LE(cache.currentBytes(), 100u);

  // At 204 bytes this exceeds the budget by itself, so storing returns before the eviction loop.
  cache.storeCachedResponse("huge", Answer(std::string(200, 'h')));
  EXPECT_FALSE(cache.cachedResponse("huge").has_value());
  EXPECT_EQ(cache.count(), 2u) << "an answer beyond the budget evicts nothing";

  cache.removeCachedResponse("u2");
  EXPECT_EQ(cache.count(), 1u);
}

}  // namespace
}  // namespace platform::http
