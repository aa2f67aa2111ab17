#pragma once

#include <QAbstractButton>
#include <functional>
#include <string>

#include "HelperOnboardingTheme.h"
#include "OstrelPermissionsCore/GatePermission.h"

// One row of the permission list: symbol, title, flexible space and the state mark. The whole
// row is clickable; the selected row is tinted.
class PermissionRowButton : public QAbstractButton {
 public:
  using AppearanceSource = std::function<HelperOnboardingTheme::Appearance()>;
  PermissionRowButton(GatePermission permission, AppearanceSource appearance,
                      QWidget* parent = nullptr);

  GatePermission permission() const { return permission_; }
  void setState(bool selected, std::string mark, const std::string& accessibleName);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  GatePermission permission_;
  AppearanceSource appearance_;
  bool selected_ = false;
  std::string mark_ = "circle";
};
