#include "support/ledger_sandbox.h"

#include <stdlib.h>

#include "platform/archive_ledger.h"
#include "platform/name_codec.h"

TLedgerSandbox::TLedgerSandbox() {
  const char* old = getenv("XDG_STATE_HOME");
  hadValue_ = old != nullptr;
  if (old) oldValue_ = old;
  ArchiveLedger().Close();
  setenv("XDG_STATE_HOME", EncodeFileName(dir_.path()).constData(), 1);
}

TLedgerSandbox::~TLedgerSandbox() {
  ArchiveLedger().Close();
  if (hadValue_)
    setenv("XDG_STATE_HOME", oldValue_.constData(), 1);
  else
    unsetenv("XDG_STATE_HOME");
}

QString TLedgerSandbox::dbFile() const { return dir_.path() + QStringLiteral("/vaultkeep/archive.db"); }
