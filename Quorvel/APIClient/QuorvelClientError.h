// The errors of the App API client, with the texts the user is shown.
#ifndef QUORVEL_APICLIENT_QUORVELCLIENTERROR_H_
#define QUORVEL_APICLIENT_QUORVELCLIENTERROR_H_

#include <cstdint>
#include <string>

struct QuorvelClientError {
  enum class Kind {
    transport,
    serverStatus,
    business,
    invalidEndpoint,
    invalidResponse,
    missingPayload,
  };

  Kind kind = Kind::transport;
  // transport: what failed; business: the server's message.
  std::string text;
  // serverStatus: the HTTP status; business: the envelope's code.
  int64_t code = 0;

  static QuorvelClientError transport(std::string what) {
    return {Kind::transport, std::move(what), 0};
  }
  static QuorvelClientError serverStatus(int64_t status) {
    return {Kind::serverStatus, "", status};
  }
  static QuorvelClientError business(int64_t code, std::string message) {
    return {Kind::business, std::move(message), code};
  }
  static QuorvelClientError invalidEndpoint() { return {Kind::invalidEndpoint, "", 0}; }
  static QuorvelClientError invalidResponse() { return {Kind::invalidResponse, "", 0}; }
  static QuorvelClientError missingPayload() { return {Kind::missingPayload, "", 0}; }

  bool operator==(const QuorvelClientError&) const = default;

  // The text shown to the user.
  std::string description() const;
};

#endif  // QUORVEL_APICLIENT_QUORVELCLIENTERROR_H_
