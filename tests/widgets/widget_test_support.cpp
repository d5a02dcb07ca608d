#include "widget_test_support.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>
#include <QAbstractButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "widgets/style_utils.h"

// fontconfig keeps its configuration until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

void EnsureWidgetApplication() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "vaultkeep-widget-test";
  static char* argv[] = {name, nullptr};
  // Kept for the life of the test program.
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
  QApplication::setStyle(QStringLiteral("Fusion"));
  InitStyleNames();
}

QString SaveScreenshot(QWidget* widget, const QString& name) {
  const QString dir = QStringLiteral(VK_BINARY_DIR "/screenshots");
  QDir().mkpath(dir);
  const QString path = dir + u'/' + name + QStringLiteral(".png");
  widget->grab().save(path);
  return path;
}

void OnNextModal(const QString& objectName, std::function<void(QWidget*)> answer) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, objectName, answer] {
    QWidget* window = QApplication::activeModalWidget();
    if (!window || !window->isVisible() || window->objectName() != objectName) return;
    timer->stop();
    timer->deleteLater();
    answer(window);
  });
  timer->start();
}

void ClickInNextModal(const QString& objectName, const QString& button, std::function<void(QWidget*)> check) {
  OnNextModal(objectName, [button, check](QWidget* window) {
    if (check) check(window);
    auto* b = window->findChild<QAbstractButton*>(button);
    if (!b) {
      ADD_FAILURE() << "no button " << button.toStdString() << " in " << window->objectName().toStdString();
      window->close();
      return;
    }
    b->click();
  });
}
