// Serves the IM test server on loopback until standard input closes, for
// trying a client by hand. The built-in payload key comes from the
// environment (QUORVEL_IM_BUILTIN_KEY), as a deployment sets it; users are
// given as --user ID:PASSWORD:SESSION_KEY:DB_KEY, and their login tokens are
// printed.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "tests/support/im_server/im_test_server.h"

namespace {

bool ParseUser(const std::string& text, qtest::im::ImUser& user) {
  size_t a = text.find(':');
  size_t b = a == std::string::npos ? a : text.find(':', a + 1);
  size_t c = b == std::string::npos ? b : text.find(':', b + 1);
  if (c == std::string::npos) return false;
  user.id = text.substr(0, a);
  user.password = text.substr(a + 1, b - a - 1);
  user.session_key = text.substr(b + 1, c - b - 1);
  user.db_key = text.substr(c + 1);
  return !user.id.empty() && !user.password.empty() && user.session_key.size() >= 16 &&
         !user.db_key.empty();
}

}  // namespace

int main(int argc, char** argv) {
  const char* key = std::getenv("QUORVEL_IM_BUILTIN_KEY");
  if (key == nullptr || *key == '\0') {
    std::fprintf(stderr, "QUORVEL_IM_BUILTIN_KEY is not set\n");
    return 2;
  }
  qtest::im::ImTestServer server(key);
  if (!server.ok()) {
    std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
    return 1;
  }
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    qtest::im::ImUser user;
    if (arg == "--user" && i + 1 < argc && ParseUser(argv[i + 1], user)) {
      server.AddUser(user);
      std::printf("token %s %s\n", user.id.c_str(), server.TokenFor(user.id).c_str());
      ++i;
      continue;
    }
    std::fprintf(stderr, "usage: %s [--user ID:PASSWORD:SESSION_KEY:DB_KEY]...\n", argv[0]);
    return 2;
  }
  std::printf("route 127.0.0.1:%u long_link %u\n", static_cast<unsigned>(server.short_port()),
              static_cast<unsigned>(server.long_port()));
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
