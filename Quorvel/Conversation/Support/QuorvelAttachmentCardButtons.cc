#include "Quorvel/Conversation/Support/QuorvelAttachmentCardButtons.h"

#include "Quorvel/AppShell/Theme.h"

namespace ui = platform::uikit;

void makeActionButtonConfiguration(ui::UIButton& button, const std::string& title) {
  auto configuration = ui::UIButtonConfiguration::filledButtonConfiguration();
  configuration.cornerStyle = ui::UIButtonConfiguration::CornerStyle::medium;
  configuration.title = title;
  // The toolkit's configuration carries no title font nor content insets:
  // the font goes on the button, and the button's own padding stands in for
  // the insets.
  button.setFont(Theme::regular13());
  button.setConfiguration(configuration);
  button.setAccessibilityLabel(title);
}

void applyActionButtonColors(ui::UIButton& button, const ui::UIColor& foreground,
                             const ui::UIColor& background) {
  if (!button.configuration()) return;
  auto configuration = *button.configuration();
  configuration.baseForegroundColor = foreground;
  button.setConfiguration(configuration);
  configuration.baseBackgroundColor = background;
  button.setConfiguration(configuration);
}
