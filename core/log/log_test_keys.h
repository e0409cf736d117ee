// A key pair made fresh for one test: the writer gets the public key as text,
// the test's reader keeps the private key.
#ifndef CORE_LOG_LOG_TEST_KEYS_H_
#define CORE_LOG_LOG_TEST_KEYS_H_

#include <string>

#include "core/comm/strutil.h"
#include "core/log/log_ecdh.h"

struct TestLogKeys {
  TestLogKeys() {
    unsigned char pub[64];
    ok = EccMakeKey(pub, private_key);
    public_hex = strutil::HexText(pub, sizeof(pub));
  }
  bool ok = false;
  unsigned char private_key[32] = {0};
  std::string public_hex;
};

#endif  // CORE_LOG_LOG_TEST_KEYS_H_
