// Preloaded into both programs of the start-up benchmark (LD_PRELOAD): it
// writes, to the file $QUORVEL_START_PROBE, the wall-clock nanoseconds of
// the first frame put on screen ("window") and of the first frame that
// holds a row of a list ("list"). A frame is a backing store's flush. A row
// is a widget painted inside the list's widget (the toolkit's table cells,
// the list named by $QUORVEL_START_PROBE_LIST), or whatever a program marks
// by calling quorvel_probe_row_painted (the bare list's delegate).
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <QBackingStore>
#include <QLabel>
#include <QRegion>
#include <QWidget>
#include <QWindow>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

std::atomic<bool> g_window{false};
std::atomic<bool> g_row{false};
std::atomic<bool> g_list{false};

void Note(const char* what) {
  const char* path = std::getenv("QUORVEL_START_PROBE");
  if (path == nullptr) return;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  char line[64];
  const int n = std::snprintf(line, sizeof line, "%s %lld\n", what,
                              static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (write(fd, line, size_t(n)) != n) {
  }
  close(fd);
}

// Inside the widget named $QUORVEL_START_PROBE_LIST (the toolkit names a
// view's widget after its accessibility identifier).
bool InsideList(const QWidget* widget) {
  static const char* list = std::getenv("QUORVEL_START_PROBE_LIST");
  if (list == nullptr) return false;
  for (const QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget()) {
    if (w->objectName() == QLatin1String(list)) return true;
  }
  return false;
}

template <class F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" void quorvel_probe_row_painted() { g_row = true; }

void QBackingStore::flush(const QRegion& region, QWindow* window, const QPoint& offset) {
  using Flush = void (*)(QBackingStore*, const QRegion&, QWindow*, const QPoint&);
  static const Flush next = Next<Flush>("_ZN13QBackingStore5flushERK7QRegionP7QWindowRK6QPoint");
  next(this, region, window, offset);
  if (!g_window.exchange(true)) Note("window");
  if (g_row && !g_list.exchange(true)) Note("list");
}

void QWidget::paintEvent(QPaintEvent* event) {
  using Paint = void (*)(QWidget*, QPaintEvent*);
  static const Paint next = Next<Paint>("_ZN7QWidget10paintEventEP11QPaintEvent");
  next(this, event);
  if (!g_row && InsideList(this)) g_row = true;
}

void QLabel::paintEvent(QPaintEvent* event) {
  using Paint = void (*)(QLabel*, QPaintEvent*);
  static const Paint next = Next<Paint>("_ZN6QLabel10paintEventEP11QPaintEvent");
  next(this, event);
  if (!g_row && InsideList(this)) g_row = true;
}
