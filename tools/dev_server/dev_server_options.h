// The dev server's command line. The built-in IM key is read from a file or
// from QUORVEL_IM_BUILTIN_KEY, never from the command line, where every
// user of the machine could read it.
#ifndef TOOLS_DEV_SERVER_DEV_SERVER_OPTIONS_H_
#define TOOLS_DEV_SERVER_DEV_SERVER_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace devserver {

struct DevServerOptions {
  std::string listen = "127.0.0.1";
  std::string advertise;  // the host the answers name; the listen address by default
  uint16_t api_port = 0;  // 0: the kernel chooses
  uint16_t route_port = 0;
  uint16_t long_port = 0;
  uint16_t storage_port = 0;
  std::string key;
  std::string fixed_code;
  std::string state_file;
  std::string log_folder;
  std::string request_log;  // a file, "-" for standard error; empty: none
  bool seed = false;        // people and conversations to look at

  bool loopback() const;
};

// |args| without the program name; |env_key| the environment's key, if any.
// On failure |error| says why.
std::optional<DevServerOptions> ParseDevServerOptions(const std::vector<std::string>& args,
                                                      const char* env_key, std::string& error);

extern const char kDevServerUsage[];

}  // namespace devserver

#endif  // TOOLS_DEV_SERVER_DEV_SERVER_OPTIONS_H_
