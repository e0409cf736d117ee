// The bare Qt program beside the screens: what Qt alone costs for the same
// rows, texts and frames.
#include "bench/bare_qt/bare_list_peer.h"

#include <sqlcipher/sqlite3.h>

#include <QAbstractListModel>
#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextEdit>

// Defined where the start-up benchmark's probe is preloaded (start_probe.cc).
extern "C" void quorvel_probe_row_painted() __attribute__((weak));

namespace quorvel_bench {

namespace {

// One row's texts, converted at reading time so that painting runs no query and formats no date.
struct Row {
  QString title;
  QString text;
  QString time;
};

// A NULL column gives a null QString. The text is fetched before its byte count, so the count is
// that of the UTF-8 form, and the copy outlives the next step of the statement.
QString Text(sqlite3_stmt* stmt, int column) {
  const unsigned char* text = sqlite3_column_text(stmt, column);
  return text == nullptr ? QString()
                         : QString::fromUtf8(reinterpret_cast<const char*>(text),
                                             sqlite3_column_bytes(stmt, column));
}

// Local time of day: 1700000000000 gives "22:13" where the zone is UTC.
QString Time(int64_t ms) { return QDateTime::fromMSecsSinceEpoch(ms).toString("HH:mm"); }

class RowModel : public QAbstractListModel {
 public:
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows.size());
  }
  // Empty for every role, because RowDelegate reads the rows vector directly.
  QVariant data(const QModelIndex&, int) const override { return {}; }
  // For a model already attached to a view: the begin and end calls must enclose the change so
  // that the view's row count stays in step. With three rows present, the new one is announced as
  // row 3.
  void append(Row row) {
    const int at = static_cast<int>(rows.size());
    beginInsertRows(QModelIndex(), at, at);
    rows.push_back(std::move(row));
    endInsertRows();
  }
  std::vector<Row> rows;
};

// An avatar square, the title and time on the first line, the text below.
class RowDelegate : public QStyledItemDelegate {
 public:
  // Keeps a reference, so the model must outlive the delegate.
  RowDelegate(const RowModel& model, int height) : model_(model), height_(height) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const Row& row = model_.rows[static_cast<size_t>(index.row())];
    const QRect r = option.rect;
    painter->fillRect(QRect(r.left() + 12, r.top() + 8, 40, 40), QColor(0x7a, 0x9c, 0xd8));
    // The text starts 10 pixels right of the square (12 + 40 + 10 = 62) and leaves 12 at the right
    // edge: a row 390 wide gives it 316.
    const QRect text(r.left() + 62, r.top() + 6, r.width() - 74, r.height() - 12);
    painter->setPen(Qt::black);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignTop, row.title);
    painter->drawText(text, Qt::AlignRight | Qt::AlignTop, row.time);
    painter->setPen(Qt::darkGray);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignBottom, row.text);
    // The weak symbol's address is null unless the probe is loaded, so the call needs this check.
    if (quorvel_probe_row_painted != nullptr) quorvel_probe_row_painted();
  }
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return QSize(0, height_);
  }

 private:
  const RowModel& model_;
  int height_;
};

// The left joins keep a conversation that has no user, group or message row: its title falls back
// to the target and its preview is NULL. The subquery picks the latest message, the higher _id
// winning equal timestamps.
constexpr char kConversations[] =
    "select c._conv_type, c._conv_target, coalesce(u._nickname, g._name, c._conv_target), "
    "m._cont_searchable, c._timestamp from t_conversation c "
    "left join t_user u on c._conv_type=0 and u._uid=c._conv_target "
    "left join t_group g on c._conv_type=1 and g._uid=c._conv_target "
    "left join t_message m on m._id=(select n._id from t_message n where "
    "n._conv_type=c._conv_type and n._conv_line=c._conv_line and n._conv_target=c._conv_target "
    "order by n._timestamp desc, n._id desc limit 1) "
    "where c._conv_line=0 order by c._istop desc, c._timestamp desc";

constexpr char kMessages[] =
    "select coalesce(u._nickname, m._from), m._cont_searchable, m._timestamp from t_message m "
    "left join t_user u on u._uid=m._from "
    "where m._conv_type=? and m._conv_line=0 and m._conv_target=? order by m._timestamp, m._id";

constexpr char kMessage[] =
    "select coalesce(u._nickname, m._from), m._cont_searchable, m._timestamp from t_message m "
    "left join t_user u on u._uid=m._from where m._uid=?";

}  // namespace

struct BareListPeer::Impl {
  int width;
  int height;
  sqlite3* db = nullptr;
  std::unique_ptr<RowModel> model;
  std::unique_ptr<RowDelegate> delegate;
  std::unique_ptr<QListView> list;
  std::unique_ptr<QTextEdit> edit;

  // Null when nothing is shown. The show methods call hide() first, so list and edit never exist
  // together.
  QWidget* shown() const {
    return list ? static_cast<QWidget*>(list.get()) : static_cast<QWidget*>(edit.get());
  }

  // Needs the model in place. The view owns neither delegate nor model, which is why Impl holds
  // both.
  void showList(int rowHeight) {
    delegate = std::make_unique<RowDelegate>(*model, rowHeight);
    list = std::make_unique<QListView>();
    // Lets the view measure one row and reuse its size for the others.
    list->setUniformItemSizes(true);
    // Makes scroll bar values pixels, which scrollOneScreen() relies on when it adds the
    // viewport's height.
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setItemDelegate(delegate.get());
    list->setModel(model.get());
    list->resize(width, height);
    list->show();
  }
};

BareListPeer::BareListPeer(int width, int height) : impl_(std::make_unique<Impl>()) {
  impl_->width = width;
  impl_->height = height;
}

BareListPeer::~BareListPeer() {
  hide();
  close();
}

bool BareListPeer::open(const std::string& path, const std::string& key) {
  close();
  // Without the create flag a missing file is an error. sqlite3_key does not check the key; the
  // select has to read the first page, so a wrong key fails there.
  if (sqlite3_open_v2(path.c_str(), &impl_->db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
      sqlite3_key(impl_->db, key.data(), static_cast<int>(key.size())) != SQLITE_OK ||
      sqlite3_exec(impl_->db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr) !=
          SQLITE_OK) {
    // A failed open can still leave a handle to release.
    close();
    return false;
  }
  return true;
}

void BareListPeer::close() {
  if (impl_->db != nullptr) sqlite3_close(impl_->db);
  impl_->db = nullptr;
}

std::vector<BareConversationRow> BareListPeer::readConversations() {
  std::vector<BareConversationRow> rows;
  sqlite3_stmt* stmt = nullptr;
  // A failed prepare looks the same to the caller as an empty list.
  if (sqlite3_prepare_v2(impl_->db, kConversations, -1, &stmt, nullptr) != SQLITE_OK) return rows;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    BareConversationRow row;
    row.type = sqlite3_column_int(stmt, 0);
    row.target = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
    const unsigned char* title = sqlite3_column_text(stmt, 2);
    row.title = title != nullptr ? reinterpret_cast<const char*>(title) : "";
    const unsigned char* preview = sqlite3_column_text(stmt, 3);
    row.preview = preview != nullptr ? reinterpret_cast<const char*>(preview) : "";
    row.timestamp = sqlite3_column_int64(stmt, 4);
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(stmt);
  return rows;
}

void BareListPeer::showConversation(int type, const std::string& target) {
  hide();
  impl_->model = std::make_unique<RowModel>();
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(impl_->db, kMessages, -1, &stmt, nullptr) == SQLITE_OK) {
    sqlite3_bind_int(stmt, 1, type);
    // SQLITE_STATIC makes no copy; target outlives the statement, which is finalized below.
    sqlite3_bind_text(stmt, 2, target.data(), static_cast<int>(target.size()), SQLITE_STATIC);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      // Pushed straight into rows, without append(), as no view is attached yet.
      impl_->model->rows.push_back(
          Row{Text(stmt, 0), Text(stmt, 1), Time(sqlite3_column_int64(stmt, 2))});
    }
    sqlite3_finalize(stmt);
  }
  impl_->showList(64);
  impl_->list->scrollToBottom();
}

void BareListPeer::showConversationList() {
  hide();
  impl_->model = std::make_unique<RowModel>();
  for (BareConversationRow& row : readConversations()) {
    impl_->model->rows.push_back(Row{QString::fromStdString(row.title),
                                     QString::fromStdString(row.preview), Time(row.timestamp)});
  }
  impl_->showList(72);
}

// Needs a list on screen, since model and list are used unchecked. An unknown uid adds no row but
// still scrolls to the end.
void BareListPeer::appendMessage(int64_t uid) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(impl_->db, kMessage, -1, &stmt, nullptr) != SQLITE_OK) return;
  sqlite3_bind_int64(stmt, 1, uid);
  if (sqlite3_step(stmt) == SQLITE_ROW) {
    impl_->model->append(Row{Text(stmt, 0), Text(stmt, 1), Time(sqlite3_column_int64(stmt, 2))});
  }
  sqlite3_finalize(stmt);
  impl_->list->scrollToBottom();
}

bool BareListPeer::scrollOneScreen() {
  QScrollBar* bar = impl_->list->verticalScrollBar();
  if (bar->value() >= bar->maximum()) return false;
  // setValue clamps to the maximum. With 100 rows of 72 and a viewport of 844 the maximum is 6356:
  // from 6000 the bar stops there, and the next call returns false.
  bar->setValue(bar->value() + impl_->list->viewport()->height());
  return true;
}

void BareListPeer::showTextEdit() {
  hide();
  impl_->edit = std::make_unique<QTextEdit>();
  impl_->edit->resize(impl_->width, 120);
  impl_->edit->show();
  impl_->edit->setFocus();
}

void BareListPeer::typeCharacter(char c) {
  const QString text(QChar::fromLatin1(c));
  // Key code 0 carries no key; the edit inserts the event's text. sendEvent delivers before
  // returning, so an event on the stack is enough.
  QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
  QApplication::sendEvent(impl_->edit.get(), &press);
  QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, text);
  QApplication::sendEvent(impl_->edit.get(), &release);
}

// The view goes first because it still points to the delegate and model, then the delegate, which
// refers to the model.
void BareListPeer::hide() {
  impl_->list.reset();
  impl_->delegate.reset();
  impl_->model.reset();
  impl_->edit.reset();
}

void BareListPeer::paint() {
  // Pending show and layout events are handled first; repaint() then draws at once, where update()
  // would only queue a paint.
  QCoreApplication::processEvents();
  if (QWidget* widget = impl_->shown()) widget->repaint();
}

int BareListPeer::rowCount() const { return impl_->model ? impl_->model->rowCount() : 0; }

}  // namespace quorvel_bench
