// The peer of the app's start-up benchmark: a bare Qt Widgets program whose
// window is a list of three rows, each drawn as the conversation list draws
// one (an avatar square, a title and time, a line of text). Started as the
// app is (bench/app_start_bench); under the benchmark's probe it marks the
// paint of its rows.
#include <QApplication>
#include <QListView>
#include <QPainter>
#include <QStringListModel>
#include <QStyledItemDelegate>

extern "C" void quorvel_probe_row_painted() __attribute__((weak));

namespace {

class RowDelegate : public QStyledItemDelegate {
 public:
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const QRect r = option.rect;
    painter->fillRect(QRect(r.left() + 12, r.top() + 8, 40, 40), QColor(0x7a, 0x9c, 0xd8));
    const QRect text(r.left() + 62, r.top() + 6, r.width() - 74, r.height() - 12);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignTop, index.data().toString());
    painter->drawText(text, Qt::AlignRight | Qt::AlignTop, "12:00");
    painter->drawText(text, Qt::AlignLeft | Qt::AlignBottom, "你好！欢迎来到这里。");
    if (quorvel_probe_row_painted != nullptr) quorvel_probe_row_painted();
  }
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {390, 64};
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QStringListModel model({"林晓", "周末徒步", "Quorvel 开发日志"});
  RowDelegate delegate;
  QListView list;
  list.setModel(&model);
  list.setItemDelegate(&delegate);
  list.resize(390, 844);
  list.setWindowTitle("Quorvel");
  list.show();
  return app.exec();
}
