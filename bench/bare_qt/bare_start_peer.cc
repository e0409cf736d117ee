// The peer of the app's start-up benchmark: a bare Qt Widgets program that
// opens the saved login's store as the app does (key derivation included),
// reads the conversation list with one query and shows it in a list view,
// each row drawn as the conversation list draws one (bare_list_peer.h).
// Started as the app is (bench/app_start_bench).
//
//   bare_start_peer <database file> <its key in hex>
#include <QApplication>
#include <cstdio>
#include <string>

#include "bench/bare_qt/bare_list_peer.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bare_start_peer <database file> <key in hex>\n");
    return 2;
  }
  std::string key;
  for (const char* h = argv[2]; h[0] != 0 && h[1] != 0; h += 2)
    key += char(std::stoi(std::string(h, 2), nullptr, 16));
  QApplication app(argc, argv);
  quorvel_bench::BareListPeer peer(390, 844);
  if (!peer.open(argv[1], key)) {
    std::fprintf(stderr, "bare_start_peer: cannot open %s\n", argv[1]);
    return 1;
  }
  peer.showConversationList();
  return app.exec();
}
