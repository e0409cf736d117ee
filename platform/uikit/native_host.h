// Inside the toolkit only: the widgets that draw views. A hosted widget paints
// its view's background, corners and border under its own drawing, and hands
// presses, releases and size changes to its view.
#ifndef PLATFORM_UIKIT_NATIVE_HOST_H_
#define PLATFORM_UIKIT_NATIVE_HOST_H_

#include <QAbstractScrollArea>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QWidget>
#include <type_traits>
#include <utility>

#include "platform/uikit/qt_conversions.h"
#include "platform/uikit/view.h"

namespace platform::uikit {

class NativeHost {
 public:
  virtual ~NativeHost() = default;
  virtual UIView* hostedView() const = 0;
  virtual void forgetView() = 0;
};

// Paints |view|'s background, corners and border on |widget|.
void PaintViewBackground(const UIView& view, QWidget& widget);

template <class W>
class Hosted : public W, public NativeHost {
 public:
  template <class... A>
  explicit Hosted(UIView* view, A&&... args) : W(std::forward<A>(args)...), view_(view) {}

  UIView* hostedView() const override { return view_; }
  void forgetView() override { view_ = nullptr; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    W::resizeEvent(event);
    // A scroll area hands its viewport's resizes here too: the view's size
    // is the widget's own.
    const QSize size = W::size();
    if (view_ != nullptr) view_->nativeResized({double(size.width()), double(size.height())});
  }
  void paintEvent(QPaintEvent* event) override {
    if constexpr (!std::is_base_of_v<QAbstractScrollArea, W>) {
      if (view_ != nullptr) PaintViewBackground(*view_, *this);
    }
    W::paintEvent(event);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && view_ != nullptr &&
        view_->touchBegan(ToCGPoint(event->position()))) {
      pressed_ = true;
    }
    W::mousePressEvent(event);
    // The view follows this press: its release must come back here.
    if (pressed_) event->accept();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    bool swallow = false;
    if (pressed_ && event->button() == Qt::LeftButton && view_ != nullptr) {
      pressed_ = false;
      swallow = view_->touchEnded(ToCGPoint(event->position()));
    }
    if (!swallow) W::mouseReleaseEvent(event);
  }

  void contextMenuEvent(QContextMenuEvent* event) override {
    if (view_ != nullptr &&
        view_->contextMenuRequested({double(event->pos().x()), double(event->pos().y())})) {
      event->accept();
      return;
    }
    W::contextMenuEvent(event);
  }

 private:
  UIView* view_;
  bool pressed_ = false;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_NATIVE_HOST_H_
