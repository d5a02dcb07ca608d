#pragma once
// Points the per-user archive ledger of this process at a private folder for the life
// of the object (XDG_STATE_HOME), so tests neither read nor write the real one.
#include <QString>

#include "support/env_guard.h"
#include "support/temp_dir.h"

class TLedgerSandbox {
 public:
  TLedgerSandbox();
  ~TLedgerSandbox();
  // The database file the ledger uses inside the sandbox.
  QString dbFile() const;
  const TTempDir& dir() const { return dir_; }

 private:
  TTempDir dir_;
  TEnvGuard env_;
};
