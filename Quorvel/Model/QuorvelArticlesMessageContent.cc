/*
 * Turns a lead article and the ones after it into one JSON document in the payload's
 * binaryContent, and back. Encoding writes the lead under "top" and the rest under "subArticles",
 * each through Article::toDictionary, and decoding hands the same objects to the Article
 * constructor. Without a lead, encoding stops at the bare payload, so further articles on their
 * own are not written.
 */
#include "Quorvel/Model/QuorvelArticlesMessageContent.h"

#include <algorithm>

using Object = QuorvelJSON::Object;

QuorvelArticlesMessageContent::Article::Article(const Object& d)
    : articleId(QuorvelJSON::string(d, "id")),
      coverURL(QuorvelJSON::string(d, "cover")),
      title(QuorvelJSON::string(d, "title")),
      digest(QuorvelJSON::string(d, "digest")),
      articleURL(QuorvelJSON::string(d, "url")) {
  // When no boolean can be read the value is taken as a number: 1 gives true, and a missing key
  // falls to 0 and gives false.
  if (auto b = QuorvelJSON::boolean(d, "rr")) {
    readReport = *b;
  } else {
    readReport = QuorvelJSON::number(d, "rr").value_or(0) != 0;
  }
}

Object QuorvelArticlesMessageContent::Article::toDictionary() const {
  Object o = {{"rr", readReport}};
  if (articleId) o["id"] = *articleId;
  if (coverURL) o["cover"] = *coverURL;
  if (title) o["title"] = *title;
  if (digest) o["digest"] = *digest;
  if (articleURL) o["url"] = *articleURL;
  return o;
}

std::shared_ptr<QuorvelMessagePayload> QuorvelArticlesMessageContent::encode() const {
  auto payload = makePayload(getContentType());
  if (!topArticle) return payload;
  payload->searchableContent = topArticle->title;
  Object o = {{"top", topArticle->toDictionary()}};
  if (!subArticles.empty()) {
    Object subs = Object::array();
    for (const Article& a : subArticles) subs.push_back(a.toDictionary());
    o["subArticles"] = subs;
  }
  payload->binaryContent = QuorvelJSON::dump(o);
  return payload;
}

void QuorvelArticlesMessageContent::decode(const std::shared_ptr<QuorvelMessagePayload>& payload) {
  QuorvelMessageContent::decode(payload);
  const Object o =
      QuorvelJSON::objectFromBytesOrBase64(payload ? payload->binaryContent : std::nullopt);
  const Object* top = QuorvelJSON::object(o, "top");
  // Both members are replaced, so a reused object keeps nothing from an earlier payload.
  topArticle = top ? std::optional<Article>(Article(*top)) : std::nullopt;
  subArticles.clear();
  auto it = o.find("subArticles");
  // One element that is not an object drops the whole list: [{...}, 5] gives no further articles,
  // not one.
  if (it != o.end() && it->is_array() &&
      std::all_of(it->begin(), it->end(), [](const Object& e) { return e.is_object(); })) {
    for (const Object& e : *it) subArticles.emplace_back(e);
  }
}

std::optional<std::string> QuorvelArticlesMessageContent::digest(const QuorvelMessage*) const {
  // Only presence is tested, so a title that is set but empty still wins over the digest.
  if (topArticle && topArticle->title) return topArticle->title;
  if (topArticle && topArticle->digest) return topArticle->digest;
  return "[文章]";
}
