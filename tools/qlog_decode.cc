// qlog-decode: prints the text lines of log files.
//
//   qlog-decode PRIVATE_KEY FILE...
//
// PRIVATE_KEY is the log reader's private key as 64 hexadecimal characters,
// "-" to read it from standard input (keeps it out of the process list), or
// "none" for files written without encryption. Blocks that cannot be read are
// reported on standard error; the exit status is then 1.
#include <errno.h>
#include <openssl/crypto.h>
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "core/log/log_block_reader.h"

namespace {

int Usage() {
  fprintf(stderr,
          "usage: qlog-decode PRIVATE_KEY FILE...\n"
          "  PRIVATE_KEY: 64 hexadecimal characters, \"-\" to read them from standard input,\n"
          "               or \"none\" for logs written without encryption\n");
  return 2;
}

bool ReadFile(const char* path, std::string* data) {
  try {
    // A folder opens like a file and only fails, by throwing, on the read.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  std::string key_text = argv[1];
  if (key_text == "-") {
    std::getline(std::cin, key_text);
    while (!key_text.empty() && isspace(static_cast<unsigned char>(key_text.back()))) {
      key_text.pop_back();
    }
  }
  unsigned char private_key[32];
  bool has_key = key_text != "none";
  if (has_key && !ParseLogPrivateKey(key_text, private_key)) {
    fprintf(stderr, "qlog-decode: the private key must be 64 hexadecimal characters\n");
    return 2;
  }
  OPENSSL_cleanse(key_text.data(), key_text.size());

  int status = 0;
  LogBlockDecoder decoder(has_key ? private_key : nullptr);
  OPENSSL_cleanse(private_key, sizeof(private_key));
  for (int i = 2; i < argc; ++i) {
    std::string data;
    if (!ReadFile(argv[i], &data)) {
      fprintf(stderr, "qlog-decode: cannot read %s: %s\n", argv[i], strerror(errno));
      status = 2;
      continue;
    }
    LogBlockReader reader(data.data(), data.size());
    LogBlockView block;
    std::string text;
    while (reader.Next(&block)) {
      text.clear();
      LogBlockStatus result = decoder.Decode(block, &text);
      fwrite(text.data(), 1, text.size(), stdout);
      if (result != LogBlockStatus::kOk) {
        fprintf(stderr, "qlog-decode: %s: block at offset %zu (sequence %u): %s\n", argv[i],
                block.offset, block.sequence, LogBlockStatusText(result));
        if (status == 0) status = 1;
      }
    }
    if (reader.skipped_bytes() != 0) {
      fprintf(stderr, "qlog-decode: %s: %zu bytes belong to no block and were skipped\n", argv[i],
              reader.skipped_bytes());
      if (status == 0) status = 1;
    }
  }
  fflush(stdout);
  return status;
}
