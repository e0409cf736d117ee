/*
 * Draws a tree of layers with a QPainter by walking it depth first. PaintSublayers starts the
 * walk, PaintLayer places one layer in its parent's points and applies opacity and mask, and
 * PaintContent draws its background, gradient or shape, then its sublayers, and its border last.
 * PaintContent and PaintLayer call each other down the tree, and each puts the painter's state
 * back before it returns. ToQPainterPath turns the toolkit's paths into Qt's for the shapes.
 */
#include "platform/uikit/layer_painting.h"

#include <QImage>
#include <QLinearGradient>
#include <QRadialGradient>
#include <cmath>

#include "platform/uikit/gradient_layer.h"
#include "platform/uikit/qt_conversions.h"
#include "platform/uikit/shape_layer.h"

namespace platform::uikit {
namespace {

constexpr double kDegreesPerRadian = 180 / 3.14159265358979323846;

// The clip, the background and the gradient all use this one path, so their rounded corners
// coincide.
QPainterPath BoundsPath(const CALayer& layer) {
  QPainterPath path;
  const CGRect b = layer.bounds();
  path.addRoundedRect(QRectF(0, 0, b.width, b.height), layer.cornerRadius(), layer.cornerRadius());
  return path;
}

void PaintGradient(const CAGradientLayer& layer, QPainter& painter) {
  const auto& colors = layer.colors();
  if (colors.empty()) return;
  const CGRect b = layer.bounds();
  // Start and end points are fractions of the bounds: x 0.5 in a layer 200 wide is 100.
  const QPointF start(layer.startPoint().x * b.width, layer.startPoint().y * b.height);
  const QPointF end(layer.endPoint().x * b.width, layer.endPoint().y * b.height);
  QGradientStops stops;
  for (size_t i = 0; i < colors.size(); ++i) {
    // Without locations the colours spread evenly, three of them at 0, 0.5 and 1. A single colour
    // sits at 0, which also avoids dividing by zero.
    double at = colors.size() == 1 ? 0 : double(i) / double(colors.size() - 1);
    // A location list shorter than the colours places the first ones and leaves the rest at their
    // even spread.
    if (layer.locations() && i < layer.locations()->size()) at = (*layer.locations())[i];
    stops.push_back({std::clamp(at, 0.0, 1.0), ToQColor(colors[i])});
  }
  if (layer.type() == CAGradientLayerType::radial) {
    // The larger of the two axis distances makes a circle, not an ellipse. The floor of 0.5 keeps
    // the radius above zero when both points coincide.
    const double radius = std::max(std::abs(end.x() - start.x()), std::abs(end.y() - start.y()));
    QRadialGradient gradient(start, std::max(radius, 0.5));
    gradient.setStops(stops);
    painter.fillPath(BoundsPath(layer), gradient);
    return;
  }
  QLinearGradient gradient(start, end);
  gradient.setStops(stops);
  painter.fillPath(BoundsPath(layer), gradient);
}

// The part of |path| from |start| to |end| of its length, as a polyline.
QPainterPath Trimmed(const QPainterPath& path, double start, double end) {
  QPainterPath out;
  if (end <= start) return out;
  // About one segment for every two units of length, and at least eight: a path 100 long becomes
  // 50 segments.
  const int steps = std::max(8, int(std::ceil(path.length() / 2)));
  for (int i = 0; i <= steps; ++i) {
    const double at = start + (end - start) * double(i) / steps;
    // Qt accepts only fractions from 0 to 1 here, and the stroke's start and end may lie outside
    // them.
    const QPointF p = path.pointAtPercent(std::clamp(at, 0.0, 1.0));
    if (i == 0) {
      out.moveTo(p);
    } else {
      out.lineTo(p);
    }
  }
  return out;
}

void PaintShape(const CAShapeLayer& layer, QPainter& painter) {
  if (!layer.path()) return;
  QPainterPath path = ToQPainterPath(*layer.path());
  path.setFillRule(layer.fillRule() == CAShapeLayerFillRule::evenOdd ? Qt::OddEvenFill
                                                                     : Qt::WindingFill);
  if (!layer.fillColor().isClear()) painter.fillPath(path, ToQColor(layer.fillColor()));
  // The stroke comes after the fill and so lies over its inner half. A width of zero must stop
  // here, both because Qt would draw a hairline for it and because the dashes below divide by it.
  if (layer.strokeColor().isClear() || layer.lineWidth() <= 0) return;
  QPen pen(ToQColor(layer.strokeColor()), layer.lineWidth());
  switch (layer.lineCap()) {
    case CAShapeLayerLineCap::butt:
      pen.setCapStyle(Qt::FlatCap);
      break;
    case CAShapeLayerLineCap::round:
      pen.setCapStyle(Qt::RoundCap);
      break;
    case CAShapeLayerLineCap::square:
      pen.setCapStyle(Qt::SquareCap);
      break;
  }
  switch (layer.lineJoin()) {
    case CAShapeLayerLineJoin::miter:
      pen.setJoinStyle(Qt::MiterJoin);
      break;
    case CAShapeLayerLineJoin::round:
      pen.setJoinStyle(Qt::RoundJoin);
      break;
    case CAShapeLayerLineJoin::bevel:
      pen.setJoinStyle(Qt::BevelJoin);
      break;
  }
  if (!layer.lineDashPattern().empty()) {
    // A pattern of 6 and 3 at line width 3 becomes 2 and 1. The floor of 0.01 keeps a zero dash
    // from vanishing.
    QList<qreal> dashes;
    // Qt counts dashes in line widths.
    for (double d : layer.lineDashPattern())
      dashes.push_back(std::max(d, 0.01) / layer.lineWidth());
    // Qt wants dash and gap in pairs, so an odd pattern is repeated once: 5 becomes 5, 5.
    if (dashes.size() % 2 == 1) dashes.append(dashes);
    pen.setDashPattern(dashes);
  }
  painter.strokePath(layer.strokeStart() > 0 || layer.strokeEnd() < 1
                         ? Trimmed(path, layer.strokeStart(), layer.strokeEnd())
                         : path,
                     pen);
}

// Declared ahead because PaintContent and PaintLayer recurse into each other.
void PaintLayer(const CALayer& layer, QPainter& painter);

// The layer's own drawing and its sublayers', in its points.
void PaintContent(const CALayer& layer, QPainter& painter) {
  painter.save();
  // Intersecting keeps the clip of any layer above in force; the restore below lifts only this
  // one.
  if (layer.masksToBounds()) painter.setClipPath(BoundsPath(layer), Qt::IntersectClip);
  if (!layer.backgroundColor().isClear()) {
    painter.fillPath(BoundsPath(layer), ToQColor(layer.backgroundColor()));
  }
  if (auto* gradient = dynamic_cast<const CAGradientLayer*>(&layer))
    PaintGradient(*gradient, painter);
  if (auto* shape = dynamic_cast<const CAShapeLayer*>(&layer)) PaintShape(*shape, painter);
  for (const auto& sublayer : layer.sublayers()) PaintLayer(*sublayer, painter);
  painter.restore();
  // Drawn after the restore, so the border lies over the sublayers and outside this layer's own
  // clip.
  if (layer.borderWidth() > 0 && !layer.borderColor().isClear()) {
    // A stroke is centred on its path, so half the width inwards keeps it within the bounds: width
    // 4 at inset 2 covers 0 to 4.
    const double inset = layer.borderWidth() / 2;
    const CGRect b = layer.bounds();
    QPainterPath border;
    border.addRoundedRect(QRectF(inset, inset, b.width - 2 * inset, b.height - 2 * inset),
                          layer.cornerRadius(), layer.cornerRadius());
    painter.strokePath(border, QPen(ToQColor(layer.borderColor()), layer.borderWidth()));
  }
}

// |layer| in its superlayer's points.
void PaintLayer(const CALayer& layer, QPainter& painter) {
  // Returning here leaves out the sublayers as well.
  if (layer.isHidden() || layer.opacity() <= 0) return;
  const CGRect f = layer.frame();
  painter.save();
  painter.translate(f.x, f.y);
  // Opacity multiplies down the tree: 0.5 inside 0.5 draws at 0.25.
  painter.setOpacity(painter.opacity() * layer.opacity());
  if (!layer.mask()) {
    PaintContent(layer, painter);
    painter.restore();
    return;
  }
  // Drawn apart, then cut to the mask's opacity.
  const double scale = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1;
  // Sized in device pixels to stay sharp, 100 points at scale 2 giving 200, and at least 1 so that
  // an empty frame still makes a valid image. What a masked layer draws outside its frame is lost.
  const QSize size(std::max(1, int(std::ceil(f.width * scale))),
                   std::max(1, int(std::ceil(f.height * scale))));
  QImage content(size, QImage::Format_ARGB32_Premultiplied);
  content.setDevicePixelRatio(scale);
  content.fill(Qt::transparent);
  QImage mask(size, QImage::Format_ARGB32_Premultiplied);
  mask.setDevicePixelRatio(scale);
  mask.fill(Qt::transparent);
  {
    QPainter inner(&content);
    inner.setRenderHint(QPainter::Antialiasing);
    PaintContent(layer, inner);
  }
  {
    QPainter inner(&mask);
    inner.setRenderHint(QPainter::Antialiasing);
    // PaintLayer rather than PaintContent, so the mask's own frame, opacity and mask count too.
    PaintLayer(*layer.mask(), inner);
  }
  {
    QPainter inner(&content);
    // DestinationIn keeps the content already there, multiplied by the mask's alpha; the mask's
    // colours play no part.
    inner.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    inner.drawImage(QPointF(0, 0), mask);
  }
  // The inner painters began at full opacity, so the layer's own is applied just once, here.
  painter.drawImage(QPointF(0, 0), content);
  painter.restore();
}

}  // namespace

QPainterPath ToQPainterPath(const UIBezierPath& source) {
  QPainterPath path;
  for (const auto& e : source.elements()) {
    using Kind = UIBezierPath::Element::Kind;
    switch (e.kind) {
      case Kind::move:
        path.moveTo(e.point.x, e.point.y);
        break;
      case Kind::line:
        path.lineTo(e.point.x, e.point.y);
        break;
      case Kind::quad:
        path.quadTo(e.control1.x, e.control1.y, e.point.x, e.point.y);
        break;
      case Kind::cubic:
        path.cubicTo(e.control1.x, e.control1.y, e.control2.x, e.control2.y, e.point.x, e.point.y);
        break;
      case Kind::arc: {
        constexpr double two_pi = 2 * 3.14159265358979323846;
        // The sweep is brought to the asked direction and held to one full turn. Clockwise from 0
        // to minus a quarter turn becomes three quarters of a turn; equal angles stay an empty
        // sweep.
        double sweep = e.end - e.start;
        if (e.clockwise) {
          while (sweep < 0) sweep += two_pi;
          if (sweep > two_pi) sweep = two_pi;
        } else {
          while (sweep > 0) sweep -= two_pi;
          if (sweep < -two_pi) sweep = -two_pi;
        }
        const QRectF box(e.point.x - e.radius, e.point.y - e.radius, 2 * e.radius, 2 * e.radius);
        // Qt's angles grow counter-clockwise on screen, ours clockwise.
        if (path.elementCount() == 0) path.arcMoveTo(box, -e.start * kDegreesPerRadian);
        path.arcTo(box, -e.start * kDegreesPerRadian, -sweep * kDegreesPerRadian);
        break;
      }
      case Kind::close:
        path.closeSubpath();
        break;
    }
  }
  return path;
}

// The painter must already stand at |root|'s origin. |root|'s own opacity, clip and mask are not
// applied here.
void PaintSublayers(const CALayer& root, QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing);
  for (const auto& sublayer : root.sublayers()) PaintLayer(*sublayer, painter);
}

}  // namespace platform::uikit
