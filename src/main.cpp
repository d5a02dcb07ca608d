// vaultkeep: builds the application object and hands over to the program,
// with windows when there is a display.
#include <malloc.h>

#include <QApplication>
#include <QCoreApplication>
#include <QStringList>

#include "desktop/ui/window_program.h"
#include "app/vaultkeep_app.h"
#include "platform/name_codec.h"

int main(int argc, char** argv) {
  // The copy workers' threads would each keep a heap of their own with the
  // buffers they freed: two heaps serve them all.
  mallopt(M_ARENA_MAX, 2);
  QStringList args;
  for (int i = 1; i < argc; ++i) args << DecodeFileName(argv[i]);  // names keep every byte
  if (DisplayAvailable()) {
    PrepareDisplayFallback();
    QApplication app(argc, argv);
    return RunVaultkeepWithWindows(args);
  }
  QCoreApplication app(argc, argv);
  return RunVaultkeep(args);
}
