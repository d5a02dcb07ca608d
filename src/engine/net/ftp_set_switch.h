#pragma once
// Files on an FTP server that are written under names of their own before
// they take their final names: single uploads, and a zip archive whose parts
// replace the older archive's as a whole set. Every such name is recorded
// first in a journal in a local folder (one per run and server), so that a
// later run to the same server takes up what a killed run left: it deletes
// uploads that never became complete and completes a switch of archives
// that had begun (see TSetSwitch).
#include <QSet>
#include <QString>

#include <memory>

#include "engine/formats/split_archive.h"
#include "platform/journal_file.h"

class TExtFtp;

// The switch steps on the server of Ftp; names lie in the steps' folders.
class TFtpSwitchPlace : public TSwitchPlace {
 public:
  explicit TFtpSwitchPlace(TExtFtp& ftp) : ftp_(ftp) {}
  bool Exists(const QString& folder, const QString& name) override;
  int Rename(const QString& folder, const QString& from, const QString& to) override;
  int Delete(const QString& folder, const QString& name) override;

 private:
  bool Enter(const QString& folder);
  TExtFtp& ftp_;
};

// The journal prefix of the server named by Key (host, port and user).
QString FtpJournalPrefix(const QString& key);
// The local folder of the journals of FTP runs, beside the archive ledger.
QString FtpJournalDir();
// The key of a server for its journals: host, port and the user logged in.
QString FtpJournalKey(const QString& host, int port, const QString& user);

// Completes or undoes what killed runs to the server of Key left (journals
// in JournalDir); the client returns to its folder. 0 or the first failure,
// whose journal stays for the next run.
int FinishFtpJournals(TExtFtp& ftp, const QString& journalDir, const QString& key);

// The temporary names of single uploads during one run.
class TFtpTempNames {
 public:
  TFtpTempNames(TExtFtp& ftp, const QString& journalDir, const QString& key)
      : ftp_(ftp), dir_(journalDir), prefix_(FtpJournalPrefix(key)) {}
  // A name for an upload into the client's current folder that no file there
  // has ("vaultkeep-" + random + ".tmp"), recorded before it is used; empty
  // with Code when the journal cannot be written.
  QString NewName(int& code);
  // The upload of that name is gone: renamed or deleted.
  void Done(const QString& name);
  // Ends the run's journal, which stays when an upload of it was left.
  void Close();

 private:
  TExtFtp& ftp_;
  QString dir_, prefix_;
  std::unique_ptr<TJournalFile> journal_;
  QSet<QString> open_;  // folder + "/" + name of uploads not yet gone
};

// One zip archive with its parts put on the server in place of the older
// archive of its name: the parts are uploaded under names of their own
// first, then the older set goes aside, the new one takes its names and the
// older one is deleted, or stays under a name of its own.
class TFtpZipSwitch {
 public:
  TFtpZipSwitch(TExtFtp& ftp, const QString& journalDir, const QString& key)
      : ftp_(ftp), dir_(journalDir), prefix_(FtpJournalPrefix(key)) {}
  // Plans the switch in the client's current folder for DestName with
  // Parts numbered parts and records it; a Windows code. With Kept the older
  // archive is not deleted but takes that name (its parts theirs).
  int Begin(const QString& destName, int parts, const QString& kept = QString());
  // The name that file Index (0-based: the parts, then the last file) is uploaded to.
  QString UploadName(int index) const { return uploads_.value(index); }
  // Every file is uploaded: the switch. A Windows code; a switch that a lost
  // connection broke off is completed by the next run.
  int Finish();
  // The switch is given up before Finish: the uploads are deleted.
  int Abandon();

 private:
  TExtFtp& ftp_;
  QString dir_, prefix_;
  TSetSwitch plan_;
  QStringList uploads_;
  std::unique_ptr<TJournalFile> journal_;
};
