#include "desktop/ui/tray_icon.h"

#include <QApplication>
#include <QSystemTrayIcon>

#include "desktop/ui/notify_menu.h"
#include "platform/desktop_notify.h"
#include "program/program_texts.h"

namespace {

// The icons by the names the program uses for them.
QStringList TrayIconNames() {
  QStringList names = {QStringLiteral("BIC"), QStringLiteral("BICA"), QStringLiteral("BICB"), QStringLiteral("BICC"),
                       QStringLiteral("RIC"), QStringLiteral("VIC"), QStringLiteral("CIC")};
  for (const char* kind : {"B", "R", "V", "C"})
    for (int n = 0; n < 6; ++n) names << QString::fromLatin1(kind) + u'M' + QString::number(n);
  return names;
}

}  // namespace

TTrayIcon::TTrayIcon(TMainState& state)
    : state_(state),
      images_(TrayIconNames()),
      menu_(std::make_unique<TNotifyMenu>(state)),
      tray_(std::make_unique<QSystemTrayIcon>()) {
  QObject::connect(tray_.get(), &QSystemTrayIcon::activated, tray_.get(),
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     // A right click opens the menu.
                     if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                       state_.TrayLeftClick();
                   },
                   // Queued: the click may open a modal window, and the desktop's
                   // call on the bus gets its answer before that.
                   Qt::QueuedConnection);
  tray_->setContextMenu(menu_.get());
  state_.Icon = this;
  state_.RebuildTaskMenu = [this] { menu_->RebuildTaskMenu(); };
}

TTrayIcon::~TTrayIcon() {
  if (state_.Icon == this) state_.Icon = nullptr;
  state_.RebuildTaskMenu = nullptr;
}

bool TTrayIcon::Available() const {
  // Asked again only while no icon is shown: the answer costs calls on the bus.
  if (!tray_->isVisible()) available_ = QSystemTrayIcon::isSystemTrayAvailable();
  return available_;
}

void TTrayIcon::ShowIcon(const QString& resource, const QString& tip) {
  if (!Available()) return;
  if (resource != resource_) {
    const QIcon icon = images_.Icon(resource);
    tray_->setIcon(icon.isNull() ? QApplication::windowIcon() : icon);
    resource_ = resource;
  }
  if (tray_->toolTip() != tip) tray_->setToolTip(tip);
  if (!tray_->isVisible()) tray_->show();
}

void TTrayIcon::RemoveIcon() { tray_->hide(); }

bool TTrayIcon::IconShown() const { return tray_->isVisible(); }

void TTrayIcon::ShowMessage(const QString& title, const QString& text) {
  if (tray_->isVisible())
    tray_->showMessage(title, text, QSystemTrayIcon::NoIcon);
  else
    NotifyDesktop(ProgramDisplayName(), title, text);
}
