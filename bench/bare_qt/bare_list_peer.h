// The limit of the screens' benchmark: a bare Qt program that shows the same
// rows as the app's screens with nothing but a list view over a list model,
// a delegate that draws the same texts (avatars as plain squares) and one
// prepared query per read, from the same encrypted file. Its interface is
// free of Qt so that the app-side benchmark stays on the toolkit's own API.
#ifndef BENCH_BARE_QT_BARE_LIST_PEER_H_
#define BENCH_BARE_QT_BARE_LIST_PEER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quorvel_bench {

// One row of the conversation list, as one query returns it.
struct BareConversationRow {
  int type = 0;
  std::string target;
  std::string title;
  std::string preview;
  int64_t timestamp = 0;
};

class BareListPeer {
 public:
  BareListPeer(int width, int height);
  ~BareListPeer();

  // Opens |path| with |key| as the store does (key derivation included).
  bool open(const std::string& path, const std::string& key);
  void close();

  // The conversation list's rows, names joined in, with one query.
  std::vector<BareConversationRow> readConversations();

  // Reads every message of the conversation with one query into a new list
  // and shows it scrolled to its end; painted by paint().
  void showConversation(int type, const std::string& target);
  // The conversation list in a new list view, at its top.
  void showConversationList();
  // Reads the message of |uid| with one query and appends it to the shown
  // conversation, scrolled to its end.
  void appendMessage(int64_t uid);
  // One screen further down the shown list; false at its end.
  bool scrollOneScreen();
  // A plain text edit, focused.
  void showTextEdit();
  void typeCharacter(char c);
  // Drops the shown view and its model.
  void hide();
  // Paints the shown window now, as a frame.
  void paint();
  int rowCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorvel_bench

#endif  // BENCH_BARE_QT_BARE_LIST_PEER_H_
