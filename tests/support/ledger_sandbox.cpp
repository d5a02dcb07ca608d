#include "support/ledger_sandbox.h"

#include "platform/archive_ledger.h"
#include "platform/name_codec.h"

TLedgerSandbox::TLedgerSandbox() {
  ArchiveLedger().Close();
  env_.set("XDG_STATE_HOME", EncodeFileName(dir_.path()));
}

// The guard restores the variable after the ledger let go of the sandbox.
TLedgerSandbox::~TLedgerSandbox() { ArchiveLedger().Close(); }

QString TLedgerSandbox::dbFile() const { return dir_.path() + QStringLiteral("/vaultkeep/archive.db"); }
