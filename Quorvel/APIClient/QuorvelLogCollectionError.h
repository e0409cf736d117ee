// Why the log collector refused a file or its limits, with the text the user
// is shown.
#ifndef QUORVEL_APICLIENT_QUORVELLOGCOLLECTIONERROR_H_
#define QUORVEL_APICLIENT_QUORVELLOGCOLLECTIONERROR_H_

#include <string>

struct QuorvelLogCollectionError {
  enum class Kind {
    fileTooLarge,
    unreadableFile,
    invalidQlog,
    invalidLimits,
    // Part of the type with their texts; the collector leaves such files out
    // instead of raising these.
    totalSizeTooLarge,
    fileCountTooLarge,
  };

  Kind kind = Kind::invalidLimits;
  // The display name of the file, for the first three kinds.
  std::string displayName;

  static QuorvelLogCollectionError fileTooLarge(std::string name) {
    return {Kind::fileTooLarge, std::move(name)};
  }
  static QuorvelLogCollectionError unreadableFile(std::string name) {
    return {Kind::unreadableFile, std::move(name)};
  }
  static QuorvelLogCollectionError invalidQlog(std::string name) {
    return {Kind::invalidQlog, std::move(name)};
  }
  static QuorvelLogCollectionError invalidLimits() { return {Kind::invalidLimits, ""}; }
  static QuorvelLogCollectionError totalSizeTooLarge() { return {Kind::totalSizeTooLarge, ""}; }
  static QuorvelLogCollectionError fileCountTooLarge() { return {Kind::fileCountTooLarge, ""}; }

  bool operator==(const QuorvelLogCollectionError&) const = default;

  std::string description() const;
};

#endif  // QUORVEL_APICLIENT_QUORVELLOGCOLLECTIONERROR_H_
