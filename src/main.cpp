// vaultkeep: builds the application object and hands over to the program.
#include <QCoreApplication>
#include <QStringList>

#include "app/vaultkeep_app.h"
#include "platform/name_codec.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args;
  for (int i = 1; i < argc; ++i) args << DecodeFileName(argv[i]);  // names keep every byte
  return RunVaultkeep(args);
}
