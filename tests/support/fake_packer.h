// The fake protocol's packer hooks: long-link packets in the fake MQTT framing,
// short-link requests as HTTP/1.1 with a fake-encrypted body, and the fake
// payload decryption.
#ifndef TESTS_SUPPORT_FAKE_PACKER_H_
#define TESTS_SUPPORT_FAKE_PACKER_H_

#include <optional>
#include <string>

namespace qtest {

class FakeProtocol;

// Fills every packer hook; |owner| gives the login data and hears of QoS 1
// publishes. Uninstall puts the neutral hooks back.
void InstallFakePacker(FakeProtocol* owner);
void UninstallFakePacker();

// The request body a fake "/im" or "/route" request carries, decoded; nullopt
// when it does not decrypt.
std::optional<std::string> DecodeFakeShortLinkBody(const std::string& text);

}  // namespace qtest

#endif  // TESTS_SUPPORT_FAKE_PACKER_H_
