/*
 * Draws a spinner in a Qt widget and wraps it in a view that controls it. The view holds the
 * animating, hiding, colour and style settings; the widget holds the timer, the current step and
 * the colour it paints with. Starting and stopping reach the widget through the view's native
 * widget, and each tick advances the step and asks for a repaint.
 */
#include "platform/uikit/activity_indicator_view.h"

#include <QPainter>
#include <QTimer>
#include <cmath>

#include "platform/uikit/native_host.h"

namespace platform::uikit {
namespace {

constexpr int kSpokes = 8;

// Eight spokes fading round the centre; the brightest one moves a step at
// every tick while the indicator animates.
class SpinnerWidget : public QWidget {
 public:
  SpinnerWidget() {
    // Eight steps of 100 ms make a full turn in 0.8 seconds.
    timer_.setInterval(100);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
      step_ = (step_ + 1) % kSpokes;
      update();
    });
  }
  void setSpinning(bool spinning) {
    if (spinning) {
      timer_.start();
    } else {
      timer_.stop();
    }
    update();
  }
  void setColor(QColor color) {
    color_ = color;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    const double outer = side / 2;
    const double inner = outer * 0.45;
    // For a side of 37 the pen is 3.7 wide; below a side of 15 the minimum of 1.5 applies.
    const double thickness = std::max(1.5, side / 10);
    painter.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < kSpokes; ++i) {
      // The spoke |age| steps behind the brightest one.
      const int age = (step_ - i + kSpokes) % kSpokes;
      QColor color = color_;
      // Opacity falls evenly from the full value at age 0 to a fifth of it at age 7.
      color.setAlphaF(float(color_.alphaF() * (1.0 - 0.8 * age / (kSpokes - 1))));
      QPen pen(color, thickness, Qt::SolidLine, Qt::RoundCap);
      painter.setPen(pen);
      // The quarter turn taken off puts spoke 0 at twelve o'clock; y grows downwards, so later
      // spokes follow clockwise.
      const double angle = 2 * 3.14159265358979323846 * i / kSpokes - 3.14159265358979323846 / 2;
      // The outer end stops half a pen width short, so that the round cap stays inside the widget.
      painter.drawLine(QPointF(std::cos(angle) * inner, std::sin(angle) * inner),
                       QPointF(std::cos(angle) * (outer - thickness / 2),
                               std::sin(angle) * (outer - thickness / 2)));
    }
  }

 private:
  QTimer timer_;
  // The same grey as the view's default 0x787880. The view's constructor does not pass its colour
  // on, so the two have to be changed together.
  QColor color_ = QColor(120, 120, 128);
  int step_ = 0;
};

QWidget* MakeSpinner(UIView* view) {
  EnsureToolkit();
  return new Hosted<SpinnerWidget>(view);
}

// The cast is unchecked: it holds only for the widget made by MakeSpinner.
SpinnerWidget* Spinner(QWidget* widget) { return static_cast<SpinnerWidget*>(widget); }

}  // namespace

UIActivityIndicatorView::UIActivityIndicatorView() : UIView(ToNative(MakeSpinner(this)), nullptr) {
  // A spinner takes no touches. It starts hidden, in keeping with the defaults of stopped and
  // hidden when stopped.
  setUserInteractionEnabled(false);
  setHidden(true);
}

void UIActivityIndicatorView::startAnimating() {
  animating_ = true;
  Spinner(ToQWidget(nativeWidget()))->setSpinning(true);
  setHidden(false);
}

void UIActivityIndicatorView::stopAnimating() {
  animating_ = false;
  Spinner(ToQWidget(nativeWidget()))->setSpinning(false);
  if (hides_) setHidden(true);
}

void UIActivityIndicatorView::setHidesWhenStopped(bool hides) {
  hides_ = hides;
  // Applies at once to a stopped spinner, so passing false shows it standing still. While it
  // animates, the setting waits for stopAnimating().
  if (!animating_) setHidden(hides);
}

void UIActivityIndicatorView::setColor(UIColor color) {
  color_ = color;
  Spinner(ToQWidget(nativeWidget()))->setColor(ToQColor(color));
}

void UIActivityIndicatorView::setStyle(UIActivityIndicatorViewStyle style) {
  style_ = style;
  // sizeThatFits() depends on the style, 37 points for large and 20 for medium, so the layout has
  // to run again.
  setNeedsLayout();
}

}  // namespace platform::uikit
