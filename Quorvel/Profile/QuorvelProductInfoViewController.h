// "关于 Quorvel": the product's name, logo, slogan and installed version,
// what it can do, the system permissions it asks for and why, and the way to
// the user agreement. Fixed texts only, built once; the version comes from
// the app bundle.
#ifndef QUORVEL_PROFILE_QUORVELPRODUCTINFOVIEWCONTROLLER_H_
#define QUORVEL_PROFILE_QUORVELPRODUCTINFOVIEWCONTROLLER_H_

#include <memory>
#include <string>

#include "Quorvel/AppShell/BaseViewController.h"
#include "platform/foundation/bundle.h"
#include "platform/uikit/stack_view.h"

class QuorvelProductInfoViewController : public BaseViewController {
 public:
  explicit QuorvelProductInfoViewController(
      std::shared_ptr<QuorvelSessionStore> store,
      const platform::foundation::Bundle& bundle = platform::foundation::Bundle::Main());

  void viewDidLoad() override;
  void openUserAgreement();

  // "版本 " and the bundle's short version text, else "1.0.0".
  static std::string versionLine(const platform::foundation::Bundle& bundle);

  const std::shared_ptr<platform::uikit::UIStackView>& contentStack() const {
    return contentStack_;
  }

 private:
  void buildContent();

  const platform::foundation::Bundle& bundle_;
  std::shared_ptr<platform::uikit::UIStackView> contentStack_;
};

#endif  // QUORVEL_PROFILE_QUORVELPRODUCTINFOVIEWCONTROLLER_H_
