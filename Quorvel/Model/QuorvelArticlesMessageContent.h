// A bundle of a lead article and further ones, each a link with a cover,
// a title and a summary.
#ifndef QUORVEL_MODEL_QUORVELARTICLESMESSAGECONTENT_H_
#define QUORVEL_MODEL_QUORVELARTICLESMESSAGECONTENT_H_

#include <optional>
#include <string>
#include <vector>

#include "Quorvel/Model/QuorvelJSON.h"
#include "Quorvel/Model/QuorvelMessageContent.h"

// The lead is held apart from the rest because it decides what is sent: while topArticle is unset,
// encode leaves subArticles out and digest falls back to a fixed label.
class QuorvelArticlesMessageContent : public QuorvelMessageContent {
 public:
  struct Article {
    Article() = default;
    explicit Article(const QuorvelJSON::Object& dictionary);
    QuorvelJSON::Object toDictionary() const;

    // An unset text field is left out by toDictionary, while an empty string is still written.
    std::optional<std::string> articleId;
    std::optional<std::string> coverURL;
    std::optional<std::string> title;
    std::optional<std::string> digest;
    std::optional<std::string> articleURL;
    // Has no unset state, so toDictionary writes it even when false.
    bool readReport = false;
  };

  std::shared_ptr<QuorvelMessagePayload> encode() const override;
  void decode(const std::shared_ptr<QuorvelMessagePayload>& payload) override;
  std::optional<std::string> digest(const QuorvelMessage* message) const override;
  static int64_t getContentType() { return 13; }
  static int64_t getContentFlags() { return QUORVEL_PERSIST_STORE_AND_COUNT; }

  std::optional<Article> topArticle;
  std::vector<Article> subArticles;
};

#endif  // QUORVEL_MODEL_QUORVELARTICLESMESSAGECONTENT_H_
