#pragma once
// The command line of a batch run: task files and the options -force,
// -prompt:MODE and -logmode:N (also written with "/"; names of options in
// any case).
#include <QString>
#include <QStringList>

#include "backup/interaction.h"

struct TRunArgs {
  QStringList Tasks;          // as given
  bool Force = false;         // run the tasks without a user
  TInteraction Interaction = iaDelay;
  int LogMode = -1;           // -1 = not given
  QString Error;              // not empty: the command line cannot be used
};

TRunArgs ParseRunArgs(const QStringList& args);
