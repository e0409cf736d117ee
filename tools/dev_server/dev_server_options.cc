/*
 * Turns command-line words into a checked DevServerOptions, or into nullopt and a message in the
 * error string. One pass over the words stores the values, checking ports as it meets them. The
 * checks that need the finished result follow: address, advertised host, code, key and log folder.
 * So options may come in any order, and a repeated one keeps its last value.
 */
#include "tools/dev_server/dev_server_options.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

namespace devserver {

const char kDevServerUsage[] =
    "usage: quorvel-dev-server [options]\n"
    "  --listen ADDRESS      IPv4 address to listen on (default 127.0.0.1, loopback only)\n"
    "  --advertise HOST      host named in login and route answers (default: the listen address)\n"
    "  --api-port N          App API port (default: any free port)\n"
    "  --route-port N        IM route service port (default: any free port)\n"
    "  --long-port N         IM long-link port (default: any free port)\n"
    "  --storage-port N      media storage port (default: any free port)\n"
    "  --key-file FILE       the IM built-in key (16 bytes); else QUORVEL_IM_BUILTIN_KEY\n"
    "  --code CODE           every SMS code is CODE (scripted runs)\n"
    "  --state FILE          keep users, messages and stories in FILE across restarts\n"
    "  --logs DIR            folder for uploaded logs (default: quorvel-dev-logs)\n"
    "  --request-log FILE    log every request to FILE (\"-\": standard error)\n"
    "  --seed                a few users, friends, a group, a channel, a chatroom and\n"
    "                        messages, which every user who logs in joins\n"
    "Commands on standard input: version X, discovery [URL], save, quit.\n";

bool DevServerOptions::loopback() const {
  in_addr addr{};
  return inet_pton(AF_INET, listen.c_str(), &addr) == 1 && (ntohl(addr.s_addr) >> 24) == 127;
}

namespace {

// Accepts only a string that is a decimal number from end to end: from_chars takes no sign or
// leading space for an unsigned, and the end check turns away "80x". 65535 passes, 65536 does not,
// and 0 keeps its meaning of a free port. On failure the port is left as it was.
bool ParsePort(const std::string& text, uint16_t& port) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

std::optional<DevServerOptions> ParseDevServerOptions(const std::vector<std::string>& args,
                                                      const char* env_key, std::string& error) {
  DevServerOptions options;
  std::string key_file;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    // Help leaves by the failure path too: the caller gets nullopt with the usage text as the
    // error.
    if (name == "--help") {
      error = kDevServerUsage;
      return std::nullopt;
    }
    if (name == "--seed") {
      options.seed = true;
      continue;
    }
    // Each option handled below takes a value, so a last word with nothing after it ends here,
    // whether it is known or not.
    if (i + 1 >= args.size()) {
      error = "unknown option or missing value: " + name;
      return std::nullopt;
    }
    const std::string& value = args[++i];
    uint16_t* port = name == "--api-port"       ? &options.api_port
                     : name == "--route-port"   ? &options.route_port
                     : name == "--long-port"    ? &options.long_port
                     : name == "--storage-port" ? &options.storage_port
                                                : nullptr;
    if (port != nullptr) {
      if (!ParsePort(value, *port)) {
        error = "not a port: " + value;
        return std::nullopt;
      }
    } else if (name == "--listen") {
      options.listen = value;
    } else if (name == "--advertise") {
      options.advertise = value;
    } else if (name == "--key-file") {
      key_file = value;
    } else if (name == "--code") {
      options.fixed_code = value;
    } else if (name == "--state") {
      options.state_file = value;
    } else if (name == "--logs") {
      options.log_folder = value;
    } else if (name == "--request-log") {
      options.request_log = value;
    } else {
      error = "unknown option: " + name;
      return std::nullopt;
    }
  }
  in_addr addr{};
  if (inet_pton(AF_INET, options.listen.c_str(), &addr) != 1) {
    error = "--listen needs an IPv4 address: " + options.listen;
    return std::nullopt;
  }
  if (options.advertise.empty()) {
    if (addr.s_addr == htonl(INADDR_ANY)) {
      error = "--listen " + options.listen + " needs --advertise HOST, the host clients reach";
      return std::nullopt;
    }
    options.advertise = options.listen;
  }
  if (!options.fixed_code.empty() &&
      (options.fixed_code.size() > 12 ||
       !std::all_of(options.fixed_code.begin(), options.fixed_code.end(),
                    [](unsigned char c) { return std::isdigit(c); }))) {
    error = "--code needs up to 12 digits";
    return std::nullopt;
  }
  if (!key_file.empty()) {
    std::ifstream in(key_file, std::ios::binary);
    std::stringstream text;
    // An empty file passes this check with an empty key, which the length check below then
    // refuses.
    if (in.is_open()) text << in.rdbuf();
    if (!in.is_open() || in.bad()) {
      error = "cannot read the key file " + key_file;
      return std::nullopt;
    }
    options.key = text.str();
    // One line break at the end is the editor's, not the key's.
    if (!options.key.empty() && options.key.back() == '\n') options.key.pop_back();
  } else if (env_key != nullptr) {
    options.key = env_key;
  }
  // Holds for both sources of the key. A file of 16 bytes and "\n" passes, while one ending in
  // "\r\n" keeps the "\r", counts 17 and is refused.
  if (options.key.size() != 16) {
    error = "the IM built-in key (--key-file or QUORVEL_IM_BUILTIN_KEY) must be 16 bytes";
    return std::nullopt;
  }
  // With a state file s.json the logs go to s.json.logs beside it.
  if (options.log_folder.empty()) {
    options.log_folder =
        options.state_file.empty() ? "quorvel-dev-logs" : options.state_file + ".logs";
  }
  return options;
}

}  // namespace devserver
