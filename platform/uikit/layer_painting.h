// Inside the toolkit only: layers drawn with Qt's painter.
#ifndef PLATFORM_UIKIT_LAYER_PAINTING_H_
#define PLATFORM_UIKIT_LAYER_PAINTING_H_

#include <QPainter>
#include <QPainterPath>

#include "platform/uikit/bezier_path.h"
#include "platform/uikit/layer.h"

namespace platform::uikit {

QPainterPath ToQPainterPath(const UIBezierPath& path);
// Draws |root|'s sublayers (not |root| itself) in |root|'s points.
void PaintSublayers(const CALayer& root, QPainter& painter);

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_LAYER_PAINTING_H_
