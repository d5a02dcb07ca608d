/*
 * Fills the transfer list from which a restore, or the cleanup of a synchronised target, is later
 * run. ResolveTargets finds the target folder or drives of a backup and starts a walk over plain
 * backup files or over one zip archive per folder; ScanSingleZip and ScanDestForSync are entry
 * points of their own. In the restore scans a found file passes the name filter, the age window
 * and the overwrite rule in TakeCandidate before it is listed. The masks from BuildSecCopyMasks,
 * the password state from CheckArchivePassword and ZipLinks are shared members that the scans
 * read, so they have to be set first. Problems are gathered in Errors, Warnings and Notes while
 * the scan goes on with what it can still read.
 */
#include "tools/restore_scan.h"

#include <sys/stat.h>

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/archive/zip_read.h"
#include "engine/core/file_errors.h"
#include "engine/core/modal_result.h"
#include "engine/core/progress_view.h"
#include "engine/core/prompter.h"
#include "engine/core/run_host.h"
#include "engine/formats/archive_info.h"
#include "engine/formats/gzip_header.h"
#include "engine/formats/split_archive.h"
#include "engine/formats/stored_form.h"
#include "engine/formats/zip_records.h"
#include "foundation/ext_file_stream.h"
#include "foundation/file_time.h"
#include "foundation/format.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/string_utils.h"
#include "foundation/translation.h"
#include "platform/file_find.h"
#include "platform/mount_table.h"
#include "platform/path_at.h"
#include "platform/posix_file.h"
#include "program/vk_settings.h"
#include "run/dest_bookkeeping.h"
#include "run/drive_ids.h"
#include "run/file_system_kind.h"
#include "run/sec_copy_names.h"
#include "task/status_view.h"
#include "tools/backup_listing.h"
#include "tools/sec_copy_filter.h"

namespace {

constexpr int kDisplayWidth = 50;
// An error of the zip operation that is not the reader's own: "could not read".
constexpr int kZipReadFailure = 0x4104;

QString FoundText(int added) {
  return Tr("Found: ") + CountText(Tr("No files"), Tr("1 file"), Tr("%u files"), added, true);
}

// Entries whose names are hidden: read without a password, the reader keeps
// placeholders for them (with one, a name that does not decrypt is an error).
bool HasHiddenNames(const TZipRead& zip) {
  for (int i = 0; i < zip.Directory().Count(); ++i)
    if (zip.Directory().Header(i).GpFlag & zfEncryptedName) return true;
  return false;
}

// Our archives begin with a folder entry that is not encrypted, so the first
// header alone tells neither whether the names are hidden nor the AES
// strength (KeyMode, from the first entry that names one).
bool NamesHidden(const QString& path, int bufferSize, int& keyMode) {
  try {
    // Opened without a password on purpose: the names then arrive as placeholders that carry the
    // flag, where a wrong password would end in an error.
    TZipRead zip(path, QByteArray(), 0, bufferSize);
    zip.ReadDirectory();
    // Stops at the first entry with a mode: entries of modes 0, 0, 3 give 3. A keyMode that is not
    // 0 on entry is left as it is.
    for (int i = 0; i < zip.Directory().Count() && keyMode == 0; ++i) keyMode = zip.Directory().Header(i).EncMode;
    return HasHiddenNames(zip);
  } catch (...) {
    return false;  // reading it later says what is wrong
  }
}

QString UnsafeNameText(const QString& stored, const QString& archive) {
  return Format(Tr("Unsafe name in the zip archive: \"%s\""), {stored}) + QStringLiteral(" (") + archive +
         QStringLiteral(")");
}

// The local time an entry stores: its exact time when it has one, else its DOS time.
TDateTime EntryDateTime(const TPkHeader& h) {
  return h.HasUnixTime ? UnixToLocalTime(h.UnixTime) : FileDateToDateTimeSafe(int(h.TimeStamp));
}

QString WithoutTrailingSlash(const QString& rel) {
  return rel.endsWith(QLatin1Char('/')) ? rel.chopped(1) : rel;
}

}  // namespace

bool HoldsSymbolicLinks(const QString& path) {
  // The target may not exist yet, so the nearest folder above it that does is asked. An unknown
  // file system counts as one without links, like FAT and exFAT.
  const TFileSystem kind = GetFileSystemKind(NearestExistingDir(path, QString()));
  return kind != fsNotAvail && kind != fsFat && kind != fsExtFat;
}

// The files of Folder whose names differ only in case, by their folded
// name (only names that share it with another).
QHash<QString, QStringList> CaseAlikeFiles(const QString& folder) {
  QHash<QString, QStringList> names;
  EachKind(folder, [&](TKindListed& e) {
    if (e.Kind == TKindListed::kFile) names[e.Name.toCaseFolded()] << e.Name;
    return true;
  });
  names.removeIf([](const auto& group) { return group.value().size() < 2; });
  return names;
}

// Times are in seconds, and the file has to be newer by more than deltaTime. With dstIgnore a lead
// of about one hour is taken for a daylight saving shift: with deltaTime 2, a lead of 2 is
// refused, 3601 is refused because it lies 1 from 3600, and 3700 is taken.
bool OverwriteRuleTakes(int rule, bool destExists, int64_t fileTime, int64_t destTime, int deltaTime, bool dstIgnore) {
  if (!destExists || rule == orAll) return true;
  // Here the target file exists, so a rule other than orAll and orNewer keeps it.
  if (rule != orNewer) return false;
  const int64_t diff = fileTime - destTime;
  if (deltaTime >= diff) return false;
  return !dstIgnore || deltaTime < std::llabs(diff - 3600);
}

// Turns the path of a link description into the path of the link it describes. The extension is
// compared without case; a name with another ending loses its last extension instead.
QString LinkPathOf(const QString& linkFile) {
  const QString suffix = QLatin1Char('.') + kLinkInfoExt;
  if (linkFile.endsWith(suffix, Qt::CaseInsensitive)) return linkFile.chopped(suffix.size());
  return RemoveFileExt(linkFile);
}

// True for a name that stays one file directly in its folder. A slash or a dot name would lead to
// another folder, and a null character would end the path early in a system call.
bool IsSafeRestoredName(const QString& name) {
  return !name.isEmpty() && !IsDots(name) && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// For lists that hold several versions of a file, one entry per archive. Each folder entry starts
// a new group, and within a group one file entry for each display text stays selected, so equal
// names in different folders do not compete.
void SelectNewestVersions(TFileTransferList& list) {
  int start = 0;
  QHash<QString, int> newest;  // display text -> the newest entry of the group so far
  while (start < list.Count()) {
    int end = start + 1;
    while (end < list.Count() && list.GetFileType(end) != ftDir) ++end;
    newest.clear();
    // The whole group is deselected first and the winners are selected afterwards. With times 10,
    // 20 and 20 for one name, the second entry wins.
    for (int i = start; i < end; ++i) {
      if (!IsFileEntry(list.GetFileType(i))) continue;
      list.SetSelected(i, false);
      const auto it = newest.find(list.Strings(i));
      if (it == newest.end())
        newest.insert(list.Strings(i), i);
      else if (list.GetFileTransferInfo(i).FTimeStamp > list.GetFileTransferInfo(it.value()).FTimeStamp)
        it.value() = i;  // of equal times the first stays
    }
    for (const int i : std::as_const(newest)) list.SetSelected(i, true);
    start = end;
  }
}

// One file of a backup folder on its way to the list, with its restored name, time and size rather
// than those of the stored file where the two differ. FSize is the size in the backup, USize the
// size after the restore.
struct TRestoreScan::TCandidate {
  TFileType Kind = ftFile;
  QString Name;    // display text: the restored name
  QString Source;
  QString Dest;
  int64_t Time = 0;
  int Attr = 0;
  int Index = 0;
  int64_t USize = 0;
  int64_t FSize = 0;
  bool Compressed = false, Zip = false, Encrypted = false;
};

TRestoreScan::TRestoreScan(const TVkSettings& prefs) : prefs_(prefs) {}
TRestoreScan::~TRestoreScan() = default;

// Without a status view there is nothing that could ask for a stop, so the scan runs through.
bool TRestoreScan::Stopped() const { return Status && Status->Stopped(); }

// Often enough for the window and a cancel, not once a file.
void TRestoreScan::Pump() const { pump_(); }

void TRestoreScan::ShowFound(const TScanCounters& counters) const {
  if (Status) Status->SetInfo(FoundText(counters.Added));
}

// Has to run before ScanBackupTree, which tests file names against FFilter and folder names
// against the two masks. With SecCopies off the masks are set from an empty set, so none of an
// earlier call stays in force.
void TRestoreScan::BuildSecCopyMasks() {
  TSecCopyMasks masks;
  if (SecCopies) masks = RestoreSecCopyMasks(BakSec, SyncSec, prefs_.SecCopySettings);
  SetSecCopyFilter(FFilter, masks);
  BakDirMask = masks.BakDirs;
  SyncDirMask = masks.SyncDirs;
}

// Makes sure a password is at hand where the archive's directory needs one, and sets KeyMode on
// the way. Returns 3 when no such archive exists, 1 when reading can go on, mrCancel when no
// password could be had, and mrOk when the user entered one. The password itself is not tried
// here; ReadArchive finds out and asks again.
int TRestoreScan::CheckZipPassword(const QString& dir, const QString& archive) {
  KeyMode = 0;
  // The name is matched as a listing pattern, and the first match stands for the rest.
  const std::vector<TListed> found = ListFolder(dir, archive, faAnyFileNoDirs);
  if (found.empty()) return 3;
  const QString path = IncludeTrailingPathDelimiter(dir) + found.front().Name;
  bool encrypted = false;
  try {
    encrypted = IsZipEncrypted(path, KeyMode);
  } catch (const EInOutError&) {
    return 1;  // reading its directory will say what is wrong
  }
  // NamesHidden looks for a mode only while KeyMode is 0, so a negative "unknown" has to become 0
  // first.
  if (KeyMode < 0) KeyMode = 0;
  if (!encrypted) encrypted = NamesHidden(path, prefs_.CopySettings.BufferSize, KeyMode);
  if (!encrypted || !CryptPwd.isEmpty()) return 1;
  // The default password is taken without asking; it is put into CryptPwd so that the archives
  // read after this one use it too.
  if (!DefPwd.isEmpty()) {
    CryptPwd = DefPwd;
    return 1;
  }
  if (!Prompts || !Prompts->CanAskBackupPassword()) return mrCancel;
  QString pwd;
  const QString prompt =
      Format(Tr("The zip archive \"%s\" \nhas encrypted filenames and\nrequires a password to read the directory!"),
             {archive});
  if (Prompts->InputBackupPassword(Caption, prompt, false, pwd) != mrOk) return mrCancel;
  CryptPwd = pwd;
  return mrOk;
}

// Adds the error entry for a run in which no one can be asked. Where a prompt was possible, a
// missing password is the user's own choice and is not recorded as an error.
int TRestoreScan::CheckArchivePassword(const QString& dir, const QString& archive) {
  const bool canAsk = Prompts && Prompts->CanAskBackupPassword();
  const int check = CheckZipPassword(dir, archive);
  if (check != 1 && check != 3 && !canAsk)
    Errors << Format(Tr("Not restored, a password is needed: \"%s\""), {IncludeTrailingPathDelimiter(dir) + archive});
  return check;
}

// Opens the archive and reads its directory, asking again for as long as the password is wrong.
// Returns 0 or the error code; use zip only after 0, since it may already hold a reader whose
// directory was not read. An accepted password stays in CryptPwd for the next archives.
int TRestoreScan::ReadArchive(const QString& path, const QString& archiveName, std::unique_ptr<TZipRead>& zip) {
  for (;;) {
    try {
      zip = std::make_unique<TZipRead>(path, CryptPwd.toUtf8(), KeyMode, prefs_.CopySettings.BufferSize);
      if (Status) zip->SetOnReadDirStatus([this](int64_t, const QString& text) { Status->SetInfo(text); });
      zip->ReadDirectory();
      // Without a password hidden names stay placeholders, which are no names.
      if (!CryptPwd.isEmpty() || !HasHiddenNames(*zip)) return 0;
      // Caught by the handler just below, so that a missing password takes the same way as a wrong
      // one: ask, then try again.
      throw EZipError(archiveName, int(sevError) + int(errDecrypt));
    } catch (const EZipError& e) {
      // A new password helps only against a decryption error; other errors go straight back to the
      // caller.
      if (CopyErrorNumber(e.ZipError) != errDecrypt) return e.ZipError;
      // Cleared before asking, so a cancelled prompt does not leave the rejected password behind
      // for the next archive.
      CryptPwd.clear();
      QString pwd;
      if (!Prompts || !Prompts->CanAskBackupPassword() ||
          Prompts->InputBackupPassword(
              Caption, Format(Tr("The password entered for\n%s\nis invalid! Please try again!"), {archiveName}),
              false, pwd) != mrOk)
        return e.ZipError;
      CryptPwd = pwd;
    } catch (...) {
      return kZipReadFailure;
    }
  }
}

// Adds the heading entries of a folder and returns the index of its ftDir entry, which callers
// keep to mark the folder empty later. The start folder gets a root heading and "./"; a folder
// with relDir "a/b/" appears as "./a/b".
int TRestoreScan::AddFolderEntries(const QString& backupFolder, const TListed& self, const QString& destFolder,
                                   const QString& relDir, const TScanCounters& counters, TFileTransferList& list) {
  if (relDir.isEmpty()) {
    list.AddItem(ShortenPath(backupFolder, kDisplayWidth), ftRoot, backupFolder, destFolder, UnixToLocalTime(self.Time),
                 self.Attr);
    return list.AddAndSelectItem(QStringLiteral("./"), ftDir, backupFolder, destFolder, UnixToLocalTime(self.Time),
                                 self.Attr);
  }
  // As long as no file has been added, each subfolder brings a heading with its full path; after
  // the first file the short "./" entry has to do.
  if (counters.Added == 0)
    list.AddItem(ShortenPath(backupFolder, kDisplayWidth), ftSubRoot, backupFolder, destFolder, UnixToLocalTime(self.Time),
                 self.Attr);
  return list.AddAndSelectItem(QStringLiteral("./") + WithoutTrailingSlash(relDir), ftDir, backupFolder, destFolder,
                               UnixToLocalTime(self.Time), self.Attr);
}

// The common test of the restore scans: name filter, then age, then overwrite rule, with the
// counter for the reason of a refusal. With ageRequired false a file outside the age window can
// still return true with ageOk false, and the caller has to look at ageOk before treating it as a
// file to restore.
bool TRestoreScan::TakeCandidate(const QString& name, int64_t time, const QString& dest, bool ageRequired,
                                 bool& ageOk, TScanCounters& counters) const {
  if (!RFilter.MatchesFilter(name)) return false;
  ageOk = MatchesAge(Age, time);
  if (!ageOk && ageRequired) {
    ++counters.OutOfAge;
    return false;
  }
  if (ageOk) ++counters.Matched;
  bool exists = false;
  int64_t destTime = 0;
  // Under orAll the state of the target does not matter, which saves one lookup per file.
  if (OverwriteRule != orAll) {
    TFileInfo info;
    exists = GetFileInfoXL(dest, info);
    destTime = FileTimeToUnixTime(info.FileTime);
  }
  // The tolerance is at least 1 second: with DeltaTime 0, a file newer by 1 second is refused and
  // one newer by 2 is taken.
  if (!OverwriteRuleTakes(OverwriteRule, exists, time, destTime, std::max(DeltaTime, 1), DstIgnore)) {
    ++counters.Existing;
    return false;
  }
  return true;
}

// Keeps one entry per destination path, whichever version of the file comes first. A version
// outside the age window is listed as an ftNone placeholder, which a later version inside the
// window replaces. Example: times 100 (outside), 200 and 150 (both inside) give a placeholder,
// then the file of 200, and 150 is noted as an older version; Added ends at 1.
void TRestoreScan::AddOrReplace(const TCandidate& c, bool ageOk, TScanCounters& counters,
                                TFileTransferList& list) {
  const TFileType kind = ageOk ? c.Kind : ftNone;
  const TDateTime time = UnixToLocalTime(c.Time);
  const int at = list.IndexOfDestFile(c.Dest);
  if (at < 0) {
    list.AddItem(c.Name, kind, c.Source, c.Dest, time, c.Attr, c.Index, c.USize, c.FSize, c.Compressed, c.Zip,
                 c.Encrypted, true);
    if (kind != ftNone) ++counters.Added;
    return;
  }
  TFileTransferInfo& old = list.GetFileTransferInfo(at);
  const auto older = [&](const QString& source) {
    ++OlderVersions;
    Notes << Format(Tr("Older version not restored: \"%s\" (a newer one has the name \"%s\")"), {source, c.Dest});
  };
  // The new version gives way when it is outside the window or not strictly newer, so of equal
  // times the first one stays. Entries of other kinds, such as links, are not replaced.
  if (!ageOk || !((old.FType == ftFile && old.FTimeStamp < time) || old.FType == ftNone)) {
    if (ageOk && old.FType == ftFile) older(c.Source);
    return;
  }
  // A placeholder was not counted in Added, so filling it counts now. Replacing a real file leaves
  // the count alone and notes the file that drops out.
  if (old.FType == ftNone) ++counters.Added;
  else older(old.FSource);
  old.FType = c.Kind;
  // Has to follow the note above, which still needs the old source path.
  list.SetPaths(at, c.Source, c.Dest);
  old.FTimeStamp = time;
  old.FAttr = c.Attr;
  old.USize = c.USize;
  old.FSize = c.FSize;
  old.Compressed = c.Compressed;
  old.ZipCompressed = c.Zip;
  old.Encrypted = c.Encrypted;
}

// Scans one backup folder with its subfolders into the list, then turns the placeholders that are
// left into notes. Can be called several times on one list, as ResolveTargets does for each drive.
void TRestoreScan::ScanBackupTree(const QString& backupDir, const QString& destDir, TScanCounters& counters,
                                  TFileTransferList& list, bool linksAllowed, const QString& relDir) {
  // Below the backup folder no link is followed, and the walk holds the
  // folders on its way open: every call resolves one name, however deep.
  const QString root = ExcludeTrailingPathDelimiter(backupDir);
  TConfinedTree tree;
  TListed self;
  if (FolderEntry(root, self) && !IsLink(self) && IsFolder(self)) tree.Open(root);
  TFolderWay way;
  // The list may already hold entries of other targets; the closing pass looks at those added from
  // here on.
  const int first = list.Count();
  WalkFolderTree(
      relDir,
      [&](const QString& rel, QStringList& subfolders) {
        if (tree.IsOpen()) way.Hold(IncludeTrailingPathDelimiter(backupDir) + rel);
        ScanBackupFolder(backupDir, destDir, counters, list, linksAllowed, rel, subfolders);
      },
      [this] { return Stopped(); });
  // A placeholder that no version replaced: the file has none in the age window.
  for (int i = first; i < list.Count(); ++i) {
    if (list.GetFileType(i) != ftNone) continue;
    // TakeCandidate does not count a file out of age when age is not required, so the file is
    // counted here, once for all its versions.
    ++counters.OutOfAge;
    ++NoVersionInAge;
    Notes << Format(Tr("Not restored, no version of it lies in the age selection: \"%s\""),
                    {QString(list.GetFileTransferInfo(i).FDest)});
  }
}

// Lists the files of one folder and hands the folders to enter next back in subfolders. Files are
// added while the listing runs, except those whose target name has a twin in another case; these
// wait until the folder's names are all known.
void TRestoreScan::ScanBackupFolder(const QString& backupDir, const QString& destDir, TScanCounters& counters,
                                    TFileTransferList& list, bool linksAllowed, const QString& relDir,
                                    QStringList& subfolders) {
  const QString root = IncludeTrailingPathDelimiter(backupDir);
  const QString folder = root + relDir;
  QString destRel = relDir;
  // The target folder follows relDir with the parts removed that belong to secondary copies;
  // SyncSec is tried when BakSec does not apply. Several backup folders can so lead to one target
  // folder, and AddOrReplace then picks between their versions.
  if (SecCopies && !StripSecCopyDirs(BakSec, relDir, destRel)) StripSecCopyDirs(SyncSec, relDir, destRel);
  const QString destRoot = IncludeTrailingPathDelimiter(destDir);
  const QString destFolder = destRoot + destRel;
  TListed self;
  // A link in the backup was not made by the backup: neither listed nor entered.
  if (!FolderEntry(folder, self) || IsLink(self) || !IsFolder(self)) return;
  const int dirIndex = AddFolderEntries(folder, self, destFolder, relDir, counters, list);
  if (Status) Status->SetStatus(folder);

  QStringList folders;
  bool stopped = false;
  // Of target files whose names differ only in case (A.txt and a.txt), a
  // backup that changed case holds one under the other's name: a target
  // file of such a name is replaced only where the backup holds each of them.
  const QHash<QString, QStringList> alike = CaseAlikeFiles(destFolder);
  // Held back until the listing ends, because the decision on one of them depends on which names
  // of its group turn up later.
  std::vector<TCandidate> alikeCandidates;
  QSet<QString> restoredNames;
  // Taken as the listing is read: a folder of many files holds no listing beside the scan's list.
  EachListed(folder, QStringLiteral("*"), faAnyFile, [&](const TListed& e) {
    if (Stopped()) {
      stopped = true;
      return false;
    }
    if (IsFolder(e)) {
      if (!IsLink(e)) folders << e.Name;
      return true;
    }
    if (IsLink(e)) return true;
    // The backup's own files are known by their mark; a file of the user's
    // named like them is restored as it is, under the name it had.
    const QString userName = UserFileNameOf(e.Name);
    // Equal length means UserFileNameOf took nothing off the name, so the file does not carry the
    // mark of a renamed user file.
    const bool own = userName.size() == e.Name.size();
    const bool linkFile = own && IsLinkInfoFile(e.Name) && IsOwnLinkInfoFile(folder + e.Name);
    if (linkFile && !linksAllowed) {
      Notes << Format(Tr("Link not restored, links are not allowed: \"%s\""), {folder + e.Name});
      return true;
    }
    if (own && e.Name.compare(kTimeStampFileName, Qt::CaseInsensitive) == 0 && IsOwnTimestampSize(e.Size)) return true;
    // This filter sees the name as stored; RFilter, in TakeCandidate, sees the name the file will
    // have after the restore.
    if (!FFilter.MatchesFilter(e.Name)) return true;
    TCandidate c;
    c.Kind = linkFile ? ftLink : ftFile;
    c.Source = folder + e.Name;
    c.Name = userName;
    c.Time = e.Time;
    c.Attr = e.Attr;
    // Both sizes start as the size on disk; a compressed or encrypted form puts the original size
    // into USize below.
    c.FSize = c.USize = e.Size;
    TGzFileInfo info;
    switch (StoredFormOf(c.Source, ExamineGz, ExamineZip, info)) {
      case TStoredForm::Gzip:
      case TStoredForm::Zip:
        // A header name that is no single file name leaves the stored name.
        c.Name = IsSafeRestoredName(info.Filename) ? info.Filename : RemoveFileExt(e.Name);
        // The original's time, not that of the stored file, is what the age window, the overwrite
        // rule and the choice of the newest version have to compare.
        c.Time = info.UnixTime;
        c.Encrypted = info.Encrypted;
        c.USize = info.USize;
        c.Compressed = true;
        c.Zip = IsZipFile(e.Name);
        break;
      case TStoredForm::Enc:
        c.Encrypted = true;
        c.Time = info.UnixTime;
        c.Attr = info.Attr;
        c.USize = info.USize;
        c.Name = RemoveFileExt(e.Name);
        break;
      case TStoredForm::AsIs:
        // Remembers the first zip file that is not the stored form of a single file. It is listed
        // as an ordinary file all the same.
        if (ZipArchive.isEmpty() && IsZipFile(e.Name)) ZipArchive = c.Source;
        break;
    }
    // Only files stored as they are lose a version suffix here; the other forms got their name in
    // the switch above.
    if (!c.Compressed && !c.Encrypted && SecCopies) {
      QString plain = c.Name;
      if (BakSec.Selection & ssFiles) plain = RemoveBakSuffix(plain, BakSec.FileSuffix);
      if (SyncSec.Selection & ssFiles) plain = RemoveBakSuffix(plain, SyncSec.FileSuffix);
      // Keeps the full name when taking off the suffix leaves nothing usable, for instance an
      // empty name.
      if (IsSafeRestoredName(plain)) c.Name = plain;
    }
    // A link description stands for the link itself: its destination is the
    // link's path, which a user's file named like the description never has.
    c.Dest = destFolder + (linkFile ? LinkPathOf(c.Name) : c.Name);
    if (!linkFile && alike.contains(c.Name.toCaseFolded())) {
      // Recorded before age and overwrite rule are asked: what counts is that the backup holds the
      // name, not that this file gets restored.
      restoredNames.insert(c.Name);
      alikeCandidates.push_back(c);
      return true;
    }
    bool ageOk = false;
    // With secondary copies a version outside the age window is let through as a placeholder,
    // since another version of the file may still fit; without them it is simply counted as out of
    // age.
    if (IsInDir(destRoot, c.Dest) && TakeCandidate(c.Name, c.Time, c.Dest, !SecCopies, ageOk, counters))
      AddOrReplace(c, ageOk, counters, list);
    Pump();
    return true;
  });
  // After a stop restoredNames is incomplete, so the files held back cannot be judged and are left
  // out.
  if (stopped) return;
  for (const TCandidate& c : alikeCandidates) {
    bool ageOk = false;
    if (!IsInDir(destRoot, c.Dest) || !TakeCandidate(c.Name, c.Time, c.Dest, !SecCopies, ageOk, counters)) continue;
    const QStringList& group = alike[c.Name.toCaseFolded()];
    const auto other = std::find_if(group.cbegin(), group.cend(), [&](const QString& n) { return !restoredNames.contains(n); });
    // Say the target has A.txt and a.txt. If the backup holds just a.txt, A.txt is missing from
    // restoredNames and the target's a.txt is kept with a warning; if it holds both, both are
    // listed. A third spelling such as A.TXT replaces neither and is listed too.
    if (group.contains(c.Name) && other != group.cend()) {
      Warnings << Format(Tr("Not restored, the target's own file is kept: \"%s\" (the backup may hold the copy of "
                            "\"%s\" under its name)"),
                         {c.Dest, *other});
      continue;
    }
    AddOrReplace(c, ageOk, counters, list);
  }
  for (const QString& name : folders) {
    // Folders that match a secondary copy mask are not entered from here.
    if (MatchesMaskNonEmpty(BakDirMask, name) || MatchesMaskNonEmpty(SyncDirMask, name)) continue;
    subfolders << name;
    // A copy of a file that became this folder: the folder is what the source holds now.
    const int at = list.IndexOfDestFile(destFolder + name);
    // Covers both "not found" (-1) and entries listed before this folder's own.
    if (at <= dirIndex) continue;
    const TFileTransferInfo& stale = list.GetFileTransferInfo(at);
    if (stale.FType != ftFile && stale.FType != ftNone) continue;
    Notes << Format(Tr("Not restored: \"%s\" (a folder of that name is restored)"), {QString(stale.FSource)});
    // Placeholders were never counted in Added, so only a real file is taken off.
    if (stale.FType != ftNone) --counters.Added;
    // The removed entry lies behind dirIndex, so dirIndex stays valid for the test below.
    list.RemoveEntry(at);
  }
  ShowFound(counters);
  // The folder's own entry is still the last one, so nothing was listed under it.
  if (dirIndex == list.Count() - 1) list.SetFileType(dirIndex, ftEmpty);
}

// Decides on a link entry of a zip archive by ZipLinks, which has to be set for the target before
// a zip scan starts. A refused link leaves a warning.
bool TRestoreScan::TakeZipLink(const QString& stored, const QString& archive) {
  if (ZipLinks) return true;
  Warnings << Format(Tr("Link not restored, links are not allowed: \"%s\""), {stored}) + QStringLiteral(" (") + archive +
                  QStringLiteral(")");
  return false;
}

// Lists one file entry of a folder's archive; destDir has to end with a slash, as the name is
// appended directly. Unlike AddOrReplace it keeps every accepted version, and SelectNewestVersions
// chooses later. added is set to true on success and otherwise left alone, so one flag can serve a
// whole archive.
void TRestoreScan::AddArchiveEntry(const TZipRead& zip, const QString& path, int index, const QString& name,
                                   const QString& destDir, TScanCounters& counters, TFileTransferList& list,
                                   bool& added) {
  const TPkHeader& h = zip.Directory().Header(index);
  const int64_t time = h.HasUnixTime ? h.UnixTime : DosTimeToUnixTime(int(h.TimeStamp));
  const QString dest = destDir + name;
  bool ageOk = false;
  if (!IsInDir(destDir, dest) || !TakeCandidate(ExtractFileName(dest), time, dest, true, ageOk, counters)) return;
  const bool link = S_ISLNK(h.Mode);
  // Asked after the filters, so a link that was not wanted anyway causes no warning.
  if (link && !TakeZipLink(zip.Directory().Name(index), path)) return;
  // Bit 0 of the zip general purpose flag marks an encrypted entry. The source is the stored name,
  // and the index finds the entry in the archive again.
  list.AddItem(ExtractFileName(dest), link ? ftLink : ftZipFile, zip.Directory().Name(index), dest, EntryDateTime(h),
               h.Attr, index, h.USize, h.CSize, h.CompMethod != 0, false, h.GpFlag & 1, true);
  ++counters.Added;
  added = true;
}

// Reports each missing part of a split archive and returns their numbers. The scans skip just the
// files that start in such a part, so the rest of the archive can still be restored.
QSet<int> TRestoreScan::MissingParts(const TZipRead& zip, const QString& path, TFileTransferList& list) {
  QSet<int> missing;
  for (int i : MissingZipSegments(path, zip.NumberOfSegments())) {
    missing.insert(i);
    const QString text = Format(Tr("Part of the split zip archive missing: \"%s\""), {GetZipSegmentName(path, i)});
    list.AddError(text);
    Errors << text;
  }
  return missing;
}

void TRestoreScan::ScanZipTree(const QString& backupDir, const QString& archive, TScanCounters& counters,
                               TFileTransferList& list, const QString& relDir, const QString& destDir) {
  WalkFolderTree(
      relDir,
      [&](const QString& rel, QStringList& subfolders) {
        ScanZipFolder(backupDir, archive, counters, list, rel, destDir, subfolders);
      },
      [this] { return Stopped(); });
}

// Handles one folder of a backup in which each folder has an archive for its own files. Every
// matching archive gets an ftZipName entry followed by its accepted files; subfolders are handed
// back for the walk.
void TRestoreScan::ScanZipFolder(const QString& backupDir, const QString& archive, TScanCounters& counters,
                                 TFileTransferList& list, const QString& relDir, const QString& destDir,
                                 QStringList& subfolders) {
  const QString folder = IncludeTrailingPathDelimiter(backupDir) + relDir;
  const QString destRoot = IncludeTrailingPathDelimiter(destDir);
  const QString destFolder = destRoot + relDir;
  TListed self;
  if (!FolderEntry(folder, self) || IsLink(self) || !IsFolder(self)) return;
  const int dirIndex = AddFolderEntries(folder, self, destFolder, relDir, counters, list);
  if (Status) Status->SetStatus(Tr("Directory: ") + ShortenPath(folder, 75));

  bool first = true;
  // The extension is set to .zip so that an archive is found by that file, whatever extension the
  // given name has.
  for (const TListed& e : ListFolder(folder, ReplaceFileExt(archive, QStringLiteral(".zip")), faAnyFileNoDirs)) {
    if (Stopped()) return;
    if (IsLink(e) || e.Name.compare(kTimeStampFileName, Qt::CaseInsensitive) == 0) continue;
    const QString path = folder + e.Name;
    const int zipIndex = list.AddItem(path, ftZipName, path, destFolder, UnixToLocalTime(e.Time), e.Attr);
    std::unique_ptr<TZipRead> zip;
    const int code = ReadArchive(path, e.Name, zip);
    if (code != 0) {
      // The folder's other archives (older versions) are not taken for this
      // one; its subfolders have archives of their own.
      if (CopyErrorNumber(code) == errUserBreak) return;
      const QString text = GetCopyErrorText(code, path, QString());
      list.SetError(zipIndex, text);
      Errors << text;
      break;
    }
    bool added = false;
    const QSet<int> missing = MissingParts(*zip, path, list);
    for (int i = 0; i < zip->Directory().Count(); ++i) {
      if (Stopped()) return;
      const TPkHeader& h = zip->Directory().Header(i);
      const QString name = zip->Directory().Name(i);
      // An empty file counts too: only folders are no candidates. A folder
      // part belongs to another folder's archive.
      if (h.IsDir || name.contains(QLatin1Char('/')) || missing.contains(h.Segment)) continue;
      // A name that cannot be one file in this folder is reported as an error rather than skipped
      // silently, and the other entries are still read.
      if (!IsSafeRestoredName(name)) {
        const QString text = UnsafeNameText(name, path);
        list.AddError(text);
        Errors << text;
        continue;
      }
      AddArchiveEntry(*zip, path, i, name, destFolder, counters, list, added);
      Pump();
    }
    if (!added) {
      list.SetFileType(zipIndex, ftEmpty);
      if (first) list.SetFileType(dirIndex, ftEmpty);
    }
    first = false;
  }
  ShowFound(counters);
  // True when no archive was found at all, since each archive adds at least its own entry.
  if (dirIndex == list.Count() - 1) list.SetFileType(dirIndex, ftEmpty);
  // A second listing is needed: the first one was limited to the archive's name and left folders
  // out.
  for (const TListed& e : ListFolder(folder, QStringLiteral("*"), faAnyFile))
    if (IsFolder(e) && !IsLink(e)) subfolders << e.Name;
}

// Lists an archive that holds a whole folder tree. The folder entries are made from the paths
// inside the archive, in the archive's order, and files follow the folder they belong to.
void TRestoreScan::ScanSingleZip(const QString& backupDir, const QString& archive, TScanCounters& counters,
                                 TFileTransferList& list, const QString& destDir) {
  if (Status) Status->SetStatus(Tr("File: ") + archive);
  if (CheckArchivePassword(backupDir, archive) != 1) return;
  const QString folder = IncludeTrailingPathDelimiter(backupDir);
  const QString destRoot = IncludeTrailingPathDelimiter(destDir);
  const QString path = folder + archive;
  TListed self;
  FolderEntry(path, self);
  list.AddItem(archive, ftRoot, folder, destRoot, UnixToLocalTime(self.Time), self.Attr);
  list.AddItem(QStringLiteral("./"), ftZipName, path, destRoot, UnixToLocalTime(self.Time), self.Attr);
  std::unique_ptr<TZipRead> zip;
  const int code = ReadArchive(path, archive, zip);
  if (code != 0) {
    if (CopyErrorNumber(code) == errUserBreak) return;
    const QString text = GetCopyErrorText(code, path, QString());
    // The last entry is the archive's own "./" entry, because reading the directory adds nothing
    // to the list.
    list.SetError(list.Count() - 1, text);
    Errors << text;
    if (Prompts) Prompts->ShowError(text + QStringLiteral(": \n") + path, 0);
    return;
  }
  const QSet<int> missing = MissingParts(*zip, path, list);
  QSet<QString> listed;
  // Needed because lastFolder starts empty, which is also the folder of a file at the archive's
  // root: without the flag a first entry "x.txt" would get no folder entry.
  bool firstTaken = true;
  QString lastFolder;
  int lastDir = -1;  // the folder entry added last
  // A folder entry of the archive, or the folder of a file that differs from
  // the one before, opens a folder entry; one that nothing followed is empty.
  // DirIndex: the folder's own entry, whose mode and time the folder gets; -1 without one.
  const auto openFolder = [&](const QString& sub, const TPkHeader& h, int index) {
    // Closes the folder before. For "a/", "a/x.txt", "b/" the entry of a has a file behind it and
    // stays, while b is still last at the end of the loop and is marked empty there.
    if (lastDir == list.Count() - 1) list.SetFileType(lastDir, ftEmpty);
    lastDir = list.AddAndSelectItem(QStringLiteral("./") + WithoutTrailingSlash(sub), ftDir, sub, destRoot + sub,
                                    EntryDateTime(h), faDirectory);
    list.UpdateIndex(lastDir, index);
    firstTaken = false;
    lastFolder = sub;
  };
  for (int i = 0; i < zip->Directory().Count(); ++i) {
    if (Stopped()) return;
    const TPkHeader& h = zip->Directory().Header(i);
    const QString stored = zip->Directory().Name(i);
    QString rel;
    // An empty path is accepted for a folder entry, where it means the archive's root, but not for
    // a file. The joined path is checked against the target folder as well.
    if (!SafeZipEntryPath(stored, rel) || (rel.isEmpty() && !h.IsDir) || !IsInDir(destRoot, destRoot + rel)) {
      const QString text = UnsafeNameText(stored, path);
      list.AddError(text);
      Errors << text;
      continue;
    }
    if (h.IsDir) {
      // The archive's root needs no entry of its own.
      const QString sub = IncludeTrailingPathDelimiter(rel);
      if (!rel.isEmpty() && (firstTaken || sub != lastFolder)) openFolder(sub, h, i);
      continue;
    }
    // Tested after the folder entries, which have no data to read and stay listed even when their
    // part is missing.
    if (missing.contains(h.Segment)) continue;
    const QString name = ExtractFileName(rel);
    const QString sub = ExtractFilePath(rel);
    const int64_t time = h.HasUnixTime ? h.UnixTime : DosTimeToUnixTime(int(h.TimeStamp));
    const QString dest = destRoot + rel;
    bool ageOk = false;
    if (!TakeCandidate(name, time, dest, true, ageOk, counters)) continue;
    const bool link = S_ISLNK(h.Mode);
    if (link && !TakeZipLink(stored, path)) continue;
    // Opened once the file is accepted, so a folder whose files were all refused appears only if
    // the archive has an entry for it. Files in the order a/1, b/2, a/3 open a twice.
    if (firstTaken || sub != lastFolder) openFolder(sub, h, -1);
    list.AddItem(name, link ? ftLink : ftZipFile, stored, dest, EntryDateTime(h), h.Attr, i, h.USize,
                 h.CSize, h.CompMethod != 0, false, h.GpFlag & 1, true);
    ++counters.Added;
    // A foreign archive may hold a name twice: the later entry comes back.
    if (listed.contains(rel))
      Notes << Format(Tr("An entry of the same name before it is replaced: \"%s\""), {stored});
    else
      listed.insert(rel);
    Pump();
  }
  // openFolder closes a folder when the next one opens; the last one has no successor and is
  // closed here.
  if (lastDir >= 0 && lastDir == list.Count() - 1) list.SetFileType(lastDir, ftEmpty);
  ShowFound(counters);
}

// Finds the files of the target that the backup does not hold, and lists them selected, with the
// path looked for in the backup as source. Calls itself for each subfolder. The first call must
// have an empty relDir, because that call records the device and the mount points the deeper calls
// compare with.
void TRestoreScan::ScanDestForSync(const QString& backupDir, const QString& destDir, int& count,
                                   TFileTransferList& list, const QString& relDir) {
  if (Progress && Progress->Stopped()) return;
  const QString backup = IncludeTrailingPathDelimiter(backupDir);
  const QString target = IncludeTrailingPathDelimiter(destDir);
  const QString folder = target + relDir;
  if (Progress) Progress->SetPrompt(folder);
  TListed self;
  if (!FolderEntry(folder, self) || IsLink(self) || !IsFolder(self)) return;
  if (relDir.isEmpty()) {
    struct stat st {};
    // Without the target's device number its subfolders could not be told from other file systems,
    // so nothing is listed.
    if (StatPath(ExcludeTrailingPathDelimiter(target), st, false) != 0) return;
    syncDev_ = st.st_dev;
    syncReal_ = IncludeTrailingPathDelimiter(NormalizeMountPath(target));
    syncMounts_.clear();
    // The trailing slash in syncReal_ leaves out the target itself: for /data/t/ a mount at
    // /data/t/m is kept, one at /data/t is not.
    for (const TMountEntry& m : ReadMountTable())
      if (m.MountPoint.startsWith(syncReal_)) syncMounts_ << m.MountPoint;
    list.AddItem(ShortenPath(target, kDisplayWidth), ftRoot, target, QString(), UnixToLocalTime(self.Time), self.Attr);
    list.AddAndSelectItem(ExcludeTrailingPathDelimiter(target), ftDir, target, QString(), UnixToLocalTime(self.Time),
                          self.Attr);
  } else {
    list.AddAndSelectItem(QStringLiteral("./") + WithoutTrailingSlash(relDir), ftDir, folder, QString(),
                          UnixToLocalTime(self.Time), self.Attr);
  }
  QStringList subfolders;
  bool stopped = false;
  EachListed(folder, QStringLiteral("*"), faAnyFile, [&](const TListed& e) {
    if (Progress && Progress->Stopped()) {
      stopped = true;
      return false;
    }
    if (IsFolder(e)) {
      if (!IsLink(e)) subfolders << e.Name;
      return true;
    }
    if (IsLinkInfoFile(e.Name) || !RFilter.MatchesFilter(e.Name)) return true;
    const QString inBackup = backup + relDir + e.Name;
    // The backup may hold the file in another form: a.txt counts as held when a.txt, a.txt.enc,
    // a.txt.gz, a.txt.gze or a single-file zip of it is there. Missing one of these forms would
    // list a file that is in fact backed up.
    bool held = IsSingleFileZip(inBackup);
    for (const char* extra : {"", ".enc", ".gz", ".gze"})
      held = held || FileExistsXL(inBackup + QLatin1String(extra), false);
    if (held) return true;
    list.AddAndSelectItem(e.Name, ftFile, inBackup, folder + e.Name, UnixToLocalTime(e.Time), e.Attr);
    ++count;
    if (Progress) Progress->SetPrompt(relDir + e.Name);
    Pump();
    return true;
  });
  // A stop during the listing leaves the subfolders unvisited; those found so far are not entered.
  if (stopped) return;
  for (const QString& name : subfolders) {
    if (Progress && Progress->Stopped()) return;
    // Another file system below the target is not the target's: a mount
    // point is passed over before anything of it is asked.
    if (syncMounts_.contains(syncReal_ + relDir + name)) continue;
    struct stat st {};
    // Looks again after the listing: the name has to be a folder still, and on the target's
    // device. This also catches a file system that the mount table read at the start did not show.
    if (StatPath(folder + name, st, false) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != syncDev_) continue;
    ScanDestForSync(backupDir, destDir, count, list, relDir + name + QLatin1Char('/'));
  }
}

// Works out where the backup belongs and scans it for each target found. Returns the number of
// targets, 0 when none was found, or -1 when the per-folder archive does not exist. targets
// receives the target paths for display, joined by commas when there are several.
int TRestoreScan::ResolveTargets(int mode, const QString& backupDir, const QString& archive,
                                 const QString& driveIdent, bool linksAllowed, TScanCounters& counters,
                                 TFileTransferList& list, QString& targets) {
  targets.clear();
  const QString ident = DriveIdPattern(driveIdent);
  const QString backup = IncludeTrailingPathDelimiter(backupDir);
  const QString target = DriveFolderTarget(backup, ident, RootDir);
  if (!target.isEmpty()) {
    list.AddItem(QStringLiteral("=> ") + target, ftTarget, QString(), QString(), Now(), 0);
    targets = target;
    if (mode == rmZipPerDir) {
      // Set before the scan, which asks it for each link; links need both the permission and a
      // target file system that can hold them.
      ZipLinks = linksAllowed && HoldsSymbolicLinks(target);
      const int check = CheckArchivePassword(backup, archive);
      if (check == 3) return -1;
      if (check == 1) {
        ScanZipTree(backup, archive, counters, list, QString(), target);
        // Runs after the whole tree is listed, because the versions of a file come from different
        // archives of its folder.
        SelectNewestVersions(list);
      }
      return 1;
    }
    ScanBackupTree(backup, target, counters, list, linksAllowed && HoldsSymbolicLinks(target));
    return 1;
  }
  // Only a backup of plain files is looked through for several drive folders.
  if (mode != rmFiles) return 0;
  int count = 0;
  QStringList roots;
  for (const TListed& e : ListFolder(backup, ident + QStringLiteral(".*"), faAnyFile)) {
    if (Stopped()) break;
    if (!IsFolder(e) || IsLink(e)) continue;
    const QString drive = DriveFolderRoot(e.Name, ident, RootDir);
    // The pattern can match folders that stand for no drive; they are passed over and not counted.
    if (drive.isEmpty()) continue;
    list.AddItem(QStringLiteral("=> ") + drive, ftTarget, QString(), QString(), Now(), 0);
    // Links are decided for each drive separately, as the drives may have different file systems.
    ScanBackupTree(backup + e.Name, drive, counters, list, linksAllowed && HoldsSymbolicLinks(drive));
    roots << drive;
    ++count;
  }
  targets = roots.join(QStringLiteral(", "));
  return count;
}
