#pragma once
// The vaultkeep program run by the app tests in a home of its own.
#include <QString>

#include "support/temp_dir.h"

// The shell command that runs the program with Args in Home (HOME and the
// XDG folders below it, a bare environment), its output in Home/out and Home/err.
inline QString VaultkeepCommand(const TTempDir& home, const QString& args) {
  return QStringLiteral("cd '%1' && env -i PATH=/usr/bin:/bin HOME='%1' XDG_CONFIG_HOME='%1/cfg' "
                        "XDG_STATE_HOME='%1/state' '%2' %3 >'%1/out' 2>'%1/err'")
      .arg(home.path(), QString::fromUtf8(VK_PROGRAM), args);
}

// Runs it; its exit status.
inline int RunVaultkeep(const TTempDir& home, const QString& args) { return RunShell(VaultkeepCommand(home, args)); }
