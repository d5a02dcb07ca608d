/*
 * Puts files on an FTP server under temporary names and switches zip archives into place, with the
 * names and planned steps written to a local journal first. Uploads are recorded as 'T' steps,
 * renames as 'R' and deletions as 'D'; CarryOutSwitch works on them through TFtpSwitchPlace. A zip
 * switch runs Begin, the uploads, then Finish or Abandon. FinishFtpJournals takes up journals that
 * earlier runs left for the same server, found by the prefix made from its key.
 */
#include "engine/net/ftp_set_switch.h"

#include <QCryptographicHash>

#include "engine/net/ftp_client.h"
#include "foundation/path_utils.h"
#include "platform/archive_ledger.h"
#include "platform/temp_names.h"
#include "platform/win_errors.h"

namespace {

const QString kNameStart = QStringLiteral("vaultkeep-");

// A set of names for a zip archive (its parts and last file) that no file
// in the client's current folder has.
QString FreeArchiveName(TExtFtp& ftp, int parts) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString name = kNameStart + UniqueNameTag() + QStringLiteral(".zip");
    bool free = !ftp.FtpFileExists(name);
    for (int i = 0; i < parts && free; ++i) free = !ftp.FtpFileExists(GetZipSegmentName(name, i));
    if (free) return name;
  }
  return QString();
}

}  // namespace

// An empty folder stands for the current one. The client stays in the folder entered, so a caller
// that needs the old one must go back itself.
bool TFtpSwitchPlace::Enter(const QString& folder) {
  return folder.isEmpty() || ftp_.CurrentDir() == folder || ftp_.ChangeToDir(folder);
}

bool TFtpSwitchPlace::Exists(const QString& folder, const QString& name) {
  return Enter(folder) && ftp_.FtpFileExists(name);
}

int TFtpSwitchPlace::Rename(const QString& folder, const QString& from, const QString& to) {
  if (!Enter(folder)) return ERROR_PATH_NOT_FOUND;
  // A taken target name is refused, so older files must be moved aside before new ones can get
  // their names.
  if (ftp_.FtpFileExists(to)) return ERROR_ALREADY_EXISTS;
  return ftp_.RenameFile(from, to, true) ? 0 : ERROR_UNEXP_NET_ERR;
}

int TFtpSwitchPlace::Delete(const QString& folder, const QString& name) {
  if (!Enter(folder)) return ERROR_PATH_NOT_FOUND;
  return ftp_.DeleteExistingFile(name) < 0 ? ERROR_UNEXP_NET_ERR : 0;
}

QString FtpJournalPrefix(const QString& key) {
  // The key holds ':' and '/', which a Windows file name cannot; 16 hex digits of its hash make a
  // fixed prefix of 21 characters with "ftp-" and the dash.
  const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
  return QStringLiteral("ftp-") + QString::fromLatin1(hash) + QLatin1Char('-');
}

QString FtpJournalDir() { return ExtractFilePath(DefaultArchiveLedgerFile()) + QStringLiteral("ftp"); }

QString FtpJournalKey(const QString& host, int port, const QString& user) {
  return host + QLatin1Char(':') + QString::number(port) + QLatin1Char('/') + user;
}

int FinishFtpJournals(TExtFtp& ftp, const QString& journalDir, const QString& key) {
  const QString back = ftp.CurrentDir();
  int result = 0;
  for (const std::shared_ptr<TJournalFile>& journal : TJournalFile::TakeOrphans(journalDir, FtpJournalPrefix(key))) {
    TSetSwitch plan;
    if (!plan.Load(journal->Data())) continue;
    TFtpSwitchPlace place(ftp);
    const int e = CarryOutSwitch(plan, *journal, place, true);
    // A failure does not stop the loop: the other journals are still worked through, and the first
    // code is returned.
    if (result == 0) result = e;
  }
  if (ftp.CurrentDir() != back && !ftp.ChangeToDir(back) && result == 0) result = ERROR_PATH_NOT_FOUND;
  return result;
}

QString TFtpTempNames::NewName(int& code) {
  code = 0;
  QString name;
  for (int attempt = 0; attempt < 100 && name.isEmpty(); ++attempt) {
    name = kNameStart + UniqueNameTag() + QStringLiteral(".tmp");
    if (ftp_.FtpFileExists(name)) name.clear();
  }
  if (name.isEmpty()) {
    code = ERROR_FILE_EXISTS;
    return name;
  }
  TSetSwitch step;
  step.Steps.append({'T', ftp_.CurrentDir(), name, QString()});
  if (!journal_) {
    journal_ = std::make_unique<TJournalFile>();
    code = journal_->Create(dir_, prefix_, step.Save());
    if (code != 0) journal_.reset();
  } else {
    // A killed run leaves what the system has; no flush is needed for that.
    code = journal_->Append(step.SaveSteps(), false);
  }
  if (code != 0) return QString();
  open_.insert(name);
  return name;
}

void TFtpTempNames::Done(const QString& name) { open_.remove(name); }

void TFtpTempNames::Close() {
  // With an upload still open only the object is let go, and the file stays for FinishFtpJournals.
  if (journal_ && open_.isEmpty()) journal_->Remove();
  journal_.reset();
  open_.clear();
}

int TFtpZipSwitch::Begin(const QString& destName, int parts, const QString& kept) {
  const QString folder = ftp_.CurrentDir();
  const QString upload = FreeArchiveName(ftp_, parts);
  if (upload.isEmpty()) return ERROR_FILE_EXISTS;
  QStringList finals, old;
  for (int i = 0; i < parts; ++i) {
    uploads_ << GetZipSegmentName(upload, i);
    finals << GetZipSegmentName(destName, i);
  }
  uploads_ << upload;
  finals << destName;
  // The older archive: every part up to the first missing beyond the new
  // ones, and its last file.
  for (int i = 0;; ++i) {
    // With 3 new parts and older parts 0 to 4, all five are taken and the missing part 5 ends the
    // loop; a gap below 3 does not.
    const QString part = GetZipSegmentName(destName, i);
    if (ftp_.FtpFileExists(part))
      old << part;
    else if (i >= parts)
      break;
  }
  if (ftp_.FtpFileExists(destName)) old << destName;
  QString aside = kept;
  if (!old.isEmpty() && aside.isEmpty()) {
    aside = FreeArchiveName(ftp_, int(old.size()));
    if (aside.isEmpty()) return ERROR_FILE_EXISTS;
  }
  // The older files keep their extensions: the set aside is an archive too.
  auto asideName = [&](const QString& name) { return ReplaceFileExt(aside, ExtractFileExt(name).mid(1)); };
  if (!kept.isEmpty()) {
    for (const QString& name : old)
      if (name != destName && ftp_.FtpFileExists(asideName(name))) return ERROR_FILE_EXISTS;
  }
  // Older files move away before the uploads take their names, and are deleted last. One part, two
  // older files and no kept name give 2 'T', 2 'R', 2 more 'R' and 2 'D' steps.
  for (const QString& name : uploads_) plan_.Steps.append({'T', folder, name, QString()});
  for (const QString& name : old) plan_.Steps.append({'R', folder, name, asideName(name)});
  for (qsizetype i = 0; i < uploads_.size(); ++i) plan_.Steps.append({'R', folder, uploads_[i], finals[i]});
  if (kept.isEmpty())
    for (const QString& name : old) plan_.Steps.append({'D', folder, asideName(name), QString()});
  journal_ = std::make_unique<TJournalFile>();
  const int code = journal_->Create(dir_, prefix_, plan_.Save());
  if (code != 0) journal_.reset();
  return code;
}

int TFtpZipSwitch::Finish() {
  if (!journal_) return ERROR_INVALID_HANDLE;
  // The mark goes into the journal before the first rename; if it cannot be written, Finish
  // returns with nothing renamed.
  if (int e = journal_->Append(kSwitchArmed, true)) return e;
  plan_.Phase = 1;
  TFtpSwitchPlace place(ftp_);
  return CarryOutSwitch(plan_, *journal_, place, false);
}

// After a failed Begin there is no journal and nothing to undo. Otherwise phase 0 stands for a
// switch that has not begun, so the uploads are deleted.
int TFtpZipSwitch::Abandon() {
  if (!journal_) return 0;
  plan_.Phase = 0;
  TFtpSwitchPlace place(ftp_);
  return CarryOutSwitch(plan_, *journal_, place, false);
}
