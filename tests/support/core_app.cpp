#include "support/core_app.h"

#include <QCoreApplication>

void EnsureCoreApplication() {
  static int argc = 1;
  static char name[] = "vaultkeep-test";
  static char* argv[] = {name, nullptr};
  // Kept for the life of the test program.
  static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
}
