// The theme's icons as the contacts screens draw them: template images in
// their view's tint.
#ifndef QUORVEL_CONTACTS_CONTACTSICONS_H_
#define QUORVEL_CONTACTS_CONTACTSICONS_H_

#include <memory>
#include <string>

#include "Quorvel/AppShell/ThemeIcon.h"
#include "platform/graphics/image.h"

inline std::shared_ptr<platform::uikit::UIImage> ContactsTemplateIcon(const std::string& name) {
  return platform::uikit::UIImage::imageNamed(name)->withRenderingMode(
      platform::uikit::UIImageRenderingMode::alwaysTemplate);
}

inline std::shared_ptr<platform::uikit::UIImage> ContactsTemplateIcon(ThemeIcon kind) {
  return ContactsTemplateIcon(themeIconName(kind));
}

#endif  // QUORVEL_CONTACTS_CONTACTSICONS_H_
