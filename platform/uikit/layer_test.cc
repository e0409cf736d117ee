// Gradient and shape layers as a person sees them.
#include "platform/uikit/layer.h"

#include <cmath>
#include <memory>

#include "gtest/gtest.h"
#include "platform/uikit/gradient_layer.h"
#include "platform/uikit/shape_layer.h"
#include "platform/uikit/view_controller.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace platform::uikit {
namespace {

TEST(LayerTest, GradientsAndShapesAreDrawnWhereTheirFramesAndPathsSay) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<UIViewController>();
  screen->view()->setBackgroundColor(UIColor::white());
  // A card with a gradient from red at the left to blue at the right.
  auto card = std::make_shared<UIView>();
  card->setFrame({20, 40, 200, 100});
  auto gradient = std::make_shared<CAGradientLayer>();
  gradient->setColors({UIColor(1, 0, 0), UIColor(0, 0, 1)});
  gradient->setStartPoint({0, 0.5});
  gradient->setEndPoint({1, 0.5});
  gradient->setFrame(card->bounds());
  card->layer().insertSublayer(gradient, 0);
  screen->view()->addSubview(card);
  // A green disc, and a ring: a gradient cut to a stroked oval.
  auto badge = std::make_shared<UIView>();
  badge->setFrame({20, 200, 100, 100});
  auto disc = std::make_shared<CAShapeLayer>();
  disc->setPath(UIBezierPath::ovalInRect({0, 0, 100, 100}));
  disc->setFillColor(UIColor(0, 0.8, 0));
  badge->layer().addSublayer(disc);
  screen->view()->addSubview(badge);
  auto ring = std::make_shared<UIView>();
  ring->setFrame({200, 200, 100, 100});
  auto colours = std::make_shared<CAGradientLayer>();
  colours->setColors({UIColor(1, 0.2, 0.6), UIColor(1, 0.6, 0)});
  colours->setFrame(ring->bounds());
  auto mask = std::make_shared<CAShapeLayer>();
  mask->setPath(UIBezierPath::ovalInRect({5, 5, 90, 90}));
  mask->setFillColor(UIColor::clear());
  mask->setStrokeColor(UIColor::black());
  mask->setLineWidth(6);
  colours->setMask(mask);
  ring->layer().addSublayer(colours);
  screen->view()->addSubview(ring);
  driver.show(screen);

  const std::string path = driver.keepScreenshot("layers");
  ASSERT_FALSE(path.empty());
  const quorvel::testing::Screenshot image = driver.readScreenshot(path);
  ASSERT_FALSE(image.isNull());
  auto at = [&](double x, double y) { return image.pixelAt({x, y}); };
  const quorvel::testing::ScreenPixel white{255, 255, 255, 255};
  EXPECT_GT(at(25, 90).red, 200);
  EXPECT_LT(at(25, 90).blue, 60);
  EXPECT_GT(at(215, 90).blue, 200);
  EXPECT_LT(at(215, 90).red, 60);
  EXPECT_GT(at(120, 90).red, 90);
  EXPECT_GT(at(120, 90).blue, 90);
  // Inside the disc green, in its bounding box's corner the white behind.
  EXPECT_GT(at(70, 250).green, 150);
  EXPECT_LT(at(70, 250).red, 60);
  EXPECT_EQ(at(23, 203), white);
  // The ring shows on its stroke only.
  EXPECT_GT(at(250, 205).red, 200);
  EXPECT_LT(at(250, 205).blue, 200);
  EXPECT_EQ(at(250, 250), white);
  EXPECT_EQ(at(202, 202), white);
}

}  // namespace
}  // namespace platform::uikit
