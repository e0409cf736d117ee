// A turning icon. The toolkit has no layer animations and draws views
// upright only, so the icon is drawn at twelve angles once and a repeating
// timer on the main queue shows them in turn, a full turn every 0.9 s.
#ifndef QUORVEL_PROFILE_PROFILEICONROTATION_H_
#define QUORVEL_PROFILE_PROFILEICONROTATION_H_

#include <memory>
#include <vector>

#include "platform/dispatch/timer.h"
#include "platform/graphics/image.h"
#include "platform/uikit/image_view.h"

class ProfileIconRotation {
 public:
  // The name the turn goes by on the retry icon.
  static constexpr char kKey[] = "quorvel.connectionRetryRotation";
  static constexpr double kTurnSeconds = 0.9;
  static constexpr int kFrames = 12;

  ProfileIconRotation() = default;
  ~ProfileIconRotation();
  ProfileIconRotation(const ProfileIconRotation&) = delete;
  ProfileIconRotation& operator=(const ProfileIconRotation&) = delete;

  // Starts turning |view|'s image; nothing when a turn already runs.
  void add(const std::shared_ptr<platform::uikit::UIImageView>& view);
  // Stops the turn and puts the upright image back.
  void remove();
  bool isRunning() const { return timer_ != nullptr; }

  // |image| turned clockwise by |radians| about its centre, same size, same
  // scale and rendering mode.
  static std::shared_ptr<platform::uikit::UIImage> rotated(const platform::uikit::UIImage& image,
                                                           double radians);

 private:
  std::weak_ptr<platform::uikit::UIImageView> view_;
  std::shared_ptr<platform::uikit::UIImage> upright_;
  std::shared_ptr<platform::dispatch::Timer> timer_;
};

#endif  // QUORVEL_PROFILE_PROFILEICONROTATION_H_
