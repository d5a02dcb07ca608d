// The scan of a backup on an FTP server for a restore, and its targets.
#include "tools/restore_ftp.h"

#include <QSet>

#include <memory>

#include "engine/core/progress_view.h"
#include "engine/core/run_host.h"
#include "engine/net/ftp_client.h"
#include "engine/net/ftp_paths.h"
#include "engine/net/ftp_set_switch.h"
#include "engine/net/net_text.h"
#include "foundation/file_time.h"
#include "foundation/format.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/string_utils.h"
#include "foundation/translation.h"
#include "platform/path_at.h"
#include "platform/win_file_types.h"
#include "program/vk_settings.h"
#include "run/dest_bookkeeping.h"
#include "run/drive_ids.h"
#include "run/run_log.h"
#include "task/status_view.h"
#include "tools/backup_listing.h"
#include "tools/ftp_listing_notes.h"

namespace {

constexpr int kDisplayWidth = 50;

QString LowerExt(const QString& name) { return ExtractFileExt(name).toLower(); }

QString WithoutSlash(const QString& rel) { return rel.endsWith(QLatin1Char('/')) ? rel.chopped(1) : rel; }

// "/a/b" for the server folder Rel below Root ("/a/"); Root without its "/" for none.
QString RemotePath(const QString& root, const QString& rel) {
  return rel.isEmpty() ? RemoveFtpPathDelimiter(root) : AddFtpPathDelimiter(root) + rel;
}

// The listing's time of an entry in Unix seconds: UTC, or the local time
// as it stands when the listing gave none.
int64_t ListedTime(const TFtpFileInfo& info) {
  return DateTimeToUnixTime(info.FModifiedDateGMT >= 0.1 ? info.FModifiedDateGMT : info.FModifiedDate);
}

}  // namespace

TRestoreFtpScan::TRestoreFtpScan(const TVkSettings& prefs, TExtFtp& ftp) : TRestoreScan(prefs), ftp_(ftp) {}

// Without a status window nothing can stop the scan, so a null Status counts as not halted.
bool TRestoreFtpScan::Halted() const { return Status && Status->Stopped(); }

// A refusal goes to two places: Errors, which callers can test and log, and the list itself, so
// that the user sees it beside the files found.
void TRestoreFtpScan::Refuse(const QString& text, TFileTransferList& list) {
  Errors << text;
  list.AddError(text);
}

// Decides whether one file is restored. Filter and age come first and raise Matched; then an
// existing target is weighed by the overwrite rule, with orAll returning before the disk is read.
// The time parameter goes both ways: under orNewer with an inexact listing it is replaced by the
// server's own time, and the caller stores that value in the list.
bool TRestoreFtpScan::Takes(const QString& serverName, const QString& name, int64_t& time, bool exact,
                            const QString& dest, TScanCounters& counters) {
  if (!RFilter.MatchesFilter(name) || !MatchesAge(Age, time)) return false;
  ++counters.Matched;
  if (OverwriteRule == orAll) return true;
  TFileInfo info;
  if (!GetFileInfoXL(dest, info)) return true;
  if (OverwriteRule == orNewer && !exact) {
    // The listing's minute in the server's zone decides nothing: only the
    // exact time may replace a file.
    const TDateTime utc = ftp_.GetModTime(ftp_.SendName(serverName, TFtpName::Listed), true);
    // A date below 1 means the server gave no usable time. The existing file then wins: it is
    // counted under Existing and named in Notes instead of being replaced on a guess.
    if (utc < 1) {
      ++counters.Existing;
      Notes << QStringLiteral("      ") +
                   Format(Tr("Not replaced, the time of the file on the FTP server is not known exactly: \"%s\""),
                          {dest});
      return false;
    }
    time = DateTimeToUnixTime(utc);
  }
  // A DeltaTime of 0 is still passed as 1, so the comparison never runs with a zero tolerance.
  if (!OverwriteRuleTakes(OverwriteRule, true, time, FileTimeToUnixTime(info.FileTime), std::max(DeltaTime, 1),
                          DstIgnore)) {
    ++counters.Existing;
    return false;
  }
  return true;
}

// Scans one server folder and then, by recursion, its subfolders. The client's current folder is
// shared state: the first call, with an empty remoteRel, expects the client to stand in the folder
// already, while deeper calls enter their folder and leave it again. The two relative paths differ
// in form, localRel "a/b/" and remoteRel "a/b", and may differ in names, because one is built from
// local names and the other from listed ones.
void TRestoreFtpScan::ScanFtpTree(const QString& localRoot, const QString& localRel, TScanCounters& counters,
                                  TFileTransferList& list, bool linksAllowed, const QString& remoteRel) {
  if (Halted()) return;
  const QString root = IncludeTrailingPathDelimiter(localRoot);
  const QString folder = root + localRel;
  // Source path as the list keeps it, relative to the FTP root: with remoteBase_ "C" and remoteRel
  // "docs/x" it is "C/docs/x", without a base just "docs/x".
  const QString remote = remoteBase_.isEmpty() ? remoteRel
                         : remoteRel.isEmpty() ? remoteBase_
                                               : remoteBase_ + QLatin1Char('/') + remoteRel;
  int dirIndex;
  if (remoteRel.isEmpty()) {
    // The ftRoot entry has to precede the files below it: the copy stage opens its root from this
    // entry's target.
    list.AddItem(FtpDir, ftRoot, QString(), root, Now(), 0);
    dirIndex = list.AddAndSelectItem(QStringLiteral("./"), ftDir, remote, folder, Now(), faDirectory);
  } else {
    const QString name = remoteRel.mid(remoteRel.lastIndexOf(QLatin1Char('/')) + 1);
    if (!ftp_.ChangeToDir(name, TFtpName::Listed)) {
      Refuse(Tr("Error changing to subdirectory on FTP server: ") + remote + QStringLiteral(" (") +
                 ftp_.IndyError() + QLatin1Char(')'),
             list);
      // Leaves without a step up, because the folder was not entered and the client still stands
      // in the parent.
      return;
    }
    // A heading for the display only, added while no file has been found yet; the copy stage does
    // nothing for ftSubRoot.
    if (counters.Added == 0) list.AddItem(ShortenPath(remoteRel, kDisplayWidth), ftSubRoot, remote, folder, Now(), 0);
    dirIndex = list.AddAndSelectItem(QStringLiteral("./") + WithoutSlash(localRel), ftDir, remote, folder, Now(),
                                     faDirectory);
  }
  if (Status) Status->SetStatus(localRel);

  TFileList files;
  TDirectoryList dirs;
  // A failed listing is recorded but does not end the call: the step up at the end must still be
  // made, or the parent would go on in the wrong folder.
  if (!ftp_.GetFileList(files) || !ftp_.GetDirList(dirs))
    Refuse(Format(Tr("Error reading directory on FTP server: \"%s\""), {RemotePath(QStringLiteral("/"), remote)}) +
               QStringLiteral(" (") + ftp_.IndyError() + QLatin1Char(')'),
           list);
  for (const QString& error : ftp_.TakeRetries()) Notes << QStringLiteral("      => ") + FtpRetryText(error);
  for (const TFtpListingNote& note : ftp_.ListingNotes()) {
    // A repeated name is merely noted, while every other kind of listing note counts as an error
    // of the scan.
    if (note.Kind == TFtpListingNote::Repeated)
      Notes << QStringLiteral("      ") + FtpRepeatedText(note.Name);
    else
      Refuse(FtpLeftOutText(note, TFtpTool::Restore), list);
  }
  // The listing's times are exact when they came as UTC (MLSD).
  const bool exact = ftp_.CanUseMLS();
  QStringList leftOut;
  // Several stored files can come to one local name. The flags run parallel to files, and an entry
  // whose flag is false is skipped below, so that two downloads do not write the same target.
  const std::vector<bool> newest = NewestOfLocalName(files, leftOut);
  for (const QString& line : leftOut) Notes << QStringLiteral("      ") + line;
  QSet<QString> folderNames;
  for (int i = 0; i < dirs.Count(); ++i) folderNames.insert(dirs.Strings(i));
  for (int i = 0; i < files.Count() && !Halted(); ++i) {
    if (!newest[size_t(i)]) continue;
    const QString stored = files.Strings(i);
    const TFtpFileInfo& info = *files.Objects(i);
    // A file of the user's named like the backup's own came under a name of its own.
    const QString userName = UserFileNameOf(stored);
    // UserFileNameOf gives the stored name back in full length when it had nothing to strip. A
    // stripped name belongs to the user, so it is neither time stamp nor link file, and its empty
    // ext keeps it from being unpacked or decrypted.
    const bool own = userName.size() == stored.size();
    if (own && stored.compare(kTimeStampFileName, Qt::CaseInsensitive) == 0) continue;
    const bool linkFile = own && IsLinkInfoFile(stored);
    if (linkFile && !linksAllowed) continue;
    QString name = userName;
    bool compressed = false, zip = false, encrypted = false;
    const QString ext = own ? LowerExt(stored) : QString();
    // The extension tells how the file was stored: "a.txt.gze" becomes "a.txt", compressed and
    // encrypted, and "a.txt.gz" is compressed only. With ExamineGz off both are restored as they
    // are, under their full names; ".enc" depends on no such switch.
    if (!linkFile && ExamineGz && (ext == QLatin1String(".gz") || ext == QLatin1String(".gze"))) {
      compressed = true;
      encrypted = ext == QLatin1String(".gze");
      name = RemoveFileExt(stored);
    } else if (!linkFile && ExamineZip && ext == QLatin1String(".zip")) {
      compressed = zip = true;
      name = RemoveFileExt(stored);
    } else if (!linkFile && ext == QLatin1String(".enc")) {
      encrypted = true;
      name = RemoveFileExt(stored);
    }
    if (!IsSafeRestoredName(name)) continue;  // ".gz" alone names nothing
    // A copy of a file that became a folder: the folder is what the source holds now.
    if (!linkFile && folderNames.contains(name)) {
      Notes << QStringLiteral("      ") +
                   Format(Tr("Not restored: \"%s\" (a folder of that name is restored)"), {RemotePath(remote, stored)});
      continue;
    }
    const QString dest = folder + (linkFile ? LinkPathOf(name) : name);
    int64_t time = ListedTime(info);
    // IsInDir stands first, so that a target outside the root neither changes the counters nor
    // costs a time request. Takes may rewrite time, which is why the entry is added only
    // afterwards.
    if (!IsInDir(root, dest) || !Takes(info.FFileName, name, time, exact, dest, counters)) continue;
    // Downloaded by the name the server listed.
    list.AddItem(name, linkFile ? ftLink : ftFile, info.FFileName, dest, UnixToLocalTime(time), 0, 0, info.FSize,
                 info.FSize, compressed, zip, encrypted, true);
    ++counters.Added;
    RunHost::current().pump();
  }
  if (Status) Status->SetInfo(Tr("Found: ") + CountText(Tr("No files"), Tr("1 file"), Tr("%u files"),
                                                        counters.Added, true));
  // Nothing was added after the folder's own entry, so it is marked empty. This has to happen
  // before the subfolders add theirs; a folder holding only subfolders is therefore ftEmpty too,
  // and is made on the way to the files below it.
  if (dirIndex == list.Count() - 1) list.SetFileType(dirIndex, ftEmpty);
  // (local name, listed name) of each subfolder.
  std::vector<std::pair<QString, QString>> subfolders;
  for (int i = 0; i < dirs.Count(); ++i) subfolders.emplace_back(dirs.Strings(i), dirs.Objects(i)->FFileName);
  for (const auto& [name, listed] : subfolders) {
    if (Halted()) break;
    try {
      ScanFtpTree(localRoot, localRel + name + QLatin1Char('/'), counters, list, linksAllowed,
                  remoteRel.isEmpty() ? listed : remoteRel + QLatin1Char('/') + listed);
    } catch (...) {
      // Each level takes back its own step into a folder before passing the exception on, so the
      // client ends where the outermost call found it. The top level entered nothing and so takes
      // nothing back.
      if (!remoteRel.isEmpty()) ftp_.ChangeOneDirUp();
      throw;
    }
  }
  if (!remoteRel.isEmpty()) {
    ftp_.ChangeOneDirUp();
    // Tells the copy stage to move its wanted folder to the parent, from "/bak/a/b" to "/bak/a".
    list.AddItem(remoteRel.mid(remoteRel.lastIndexOf(QLatin1Char('/')) + 1), ftDirUp, remote, folder, Now(), 0);
  }
}

// Finds where the files go and scans for each target, returning the number of targets. The client
// must already stand in remoteDir. A selected directory gives one target; otherwise remoteDir may
// itself belong to a drive, or its subfolders are tried as drive folders. A result of 0 means that
// no source was found or the folder could not be read.
int TRestoreFtpScan::ResolveFtpTargets(const QString& remoteDir, bool toSource, const QString& destDir,
                                       const QString& driveIdent, bool linksAllowed, TScanCounters& counters,
                                       TFileTransferList& list, QString& targets) {
  targets.clear();
  remoteBase_.clear();
  if (!toSource) {
    const QString target = IncludeTrailingPathDelimiter(destDir);
    targets = target;
    ScanFtpTree(target, QString(), counters, list, linksAllowed && HoldsSymbolicLinks(target));
    return 1;
  }
  const QString ident = DriveIdPattern(driveIdent);
  const QString r = AddFtpPathDelimiter(AddFtpLeadingDelimiter(remoteDir));
  QString target = DriveFolderTarget(r, ident, RootDir);
  if (!target.isEmpty()) {
    target = IncludeTrailingPathDelimiter(target);
    // The empty source makes the copy stage take the FTP root itself as the folder, matching
    // remoteBase_, which stays empty here.
    list.AddItem(QStringLiteral("=> ") + target, ftTarget, QString(), QString(), Now(), 0);
    targets = target;
    ScanFtpTree(target, QString(), counters, list, linksAllowed && HoldsSymbolicLinks(target));
    return 1;
  }
  TDirectoryList dirs;
  if (!ftp_.GetDirList(dirs)) {
    Refuse(Format(Tr("Error reading directory on FTP server: \"%s\""), {r}) + QStringLiteral(" (") +
               ftp_.IndyError() + QLatin1Char(')'),
           list);
    return 0;
  }
  std::vector<std::pair<QString, QString>> drives;  // (local name, listed name)
  for (int i = 0; i < dirs.Count(); ++i) drives.emplace_back(dirs.Strings(i), dirs.Objects(i)->FFileName);
  int count = 0;
  QStringList roots;
  for (const auto& [name, listed] : drives) {
    if (Halted()) break;
    const QString drive = DriveFolderRoot(name, ident, RootDir);
    if (drive.isEmpty() || !ftp_.ChangeToDir(listed, TFtpName::Listed)) continue;
    list.AddItem(QStringLiteral("=> ") + drive, ftTarget, listed, QString(), Now(), 0);
    // From here the scan's source paths begin with the drive's folder. It must be cleared again
    // after each drive, also on an exception, or later paths would carry the wrong prefix.
    remoteBase_ = listed;
    try {
      ScanFtpTree(drive, QString(), counters, list, linksAllowed && HoldsSymbolicLinks(drive));
    } catch (...) {
      remoteBase_.clear();
      ftp_.ChangeOneDirUp();
      throw;
    }
    remoteBase_.clear();
    ftp_.ChangeOneDirUp();
    roots << drive;
    ++count;
  }
  targets = roots.join(QStringLiteral(", "));
  return count;
}
