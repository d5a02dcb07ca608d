#pragma once
// The notification icon over QSystemTrayIcon: a StatusNotifierItem on the
// session bus where the desktop runs a watcher, Qt's XEmbed tray otherwise,
// no icon where neither exists. Balloons are desktop notifications: through
// the icon while it is shown, else straight to the notification server.
// Clicks go to the main window's state; a right click opens the menu.
// Interface thread only.
#include <QObject>
#include <QString>
#include <memory>

#include "desktop/main_state.h"
#include "widgets/svg_icons.h"

class QSystemTrayIcon;
class TNotifyMenu;

class TTrayIcon : public TNotifyIcon {
 public:
  // State must outlive the icon; the icon becomes its Icon.
  explicit TTrayIcon(TMainState& state);
  ~TTrayIcon() override;

  bool Available() const override;
  void ShowIcon(const QString& resource, const QString& tip) override;
  void RemoveIcon() override;
  bool IconShown() const override;
  void ShowMessage(const QString& title, const QString& text) override;

  // The menu of a right click.
  TNotifyMenu& Menu() { return *menu_; }
  // The image shown last ("BIC", "BM2" ...).
  const QString& Resource() const { return resource_; }

 private:
  TMainState& state_;
  TSVGIconItems images_;
  std::unique_ptr<TNotifyMenu> menu_;
  std::unique_ptr<QSystemTrayIcon> tray_;
  QString resource_;
  mutable bool available_ = false;
};
