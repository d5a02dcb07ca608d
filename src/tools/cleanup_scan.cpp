#include "tools/cleanup_scan.h"

#include <QSet>

#include <algorithm>
#include <vector>

#include "engine/core/run_host.h"
#include "engine/formats/archive_info.h"
#include "engine/formats/gzip_header.h"
#include "engine/net/ftp_client.h"
#include "engine/net/ftp_listing.h"
#include "foundation/directory_walk.h"
#include "foundation/ext_file_stream.h"
#include "foundation/file_time.h"
#include "foundation/format.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/string_utils.h"
#include "foundation/translation.h"
#include "platform/file_find.h"
#include "platform/leftover_temps.h"
#include "platform/name_codec.h"
#include "platform/temp_names.h"
#include "platform/volumes.h"
#include "program/vk_settings.h"
#include "run/dest_bookkeeping.h"
#include "run/device_identity.h"
#include "run/drive_ids.h"
#include "run/sec_copy_names.h"
#include "run/sync_guard.h"
#include "task/status_view.h"
#include "tools/backup_listing.h"
#include "tools/ftp_listing_notes.h"
#include "tools/restore_scan.h"
#include "tools/sec_copy_filter.h"

namespace {

constexpr int kDisplayWidth = 50;
// "yyyy-mm-dd" as a wildcard mask (written with digits: "??-" is a trigraph).
QString DateMask() { return DigitsToWildcards(QStringLiteral("0000-00-00"), 0); }

QString LowerExt(const QString& name) { return ExtractFileExt(name).toLower(); }

// The extension in lower case when a local scan asks for it (".zip", ".z01",
// ".gz", ".gze", ".enc"), else empty: most names are turned away by a look at
// two characters.
QString AskedExt(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot < 0 || dot + 1 >= name.size() || name.indexOf(QLatin1Char('/'), dot) >= 0) return {};
  const char16_t c = name[dot + 1].unicode() | 0x20;
  return c == u'z' || c == u'g' || c == u'e' ? name.mid(dot).toLower() : QString();
}

// ".z01", ".z02", ...: a part of a split zip archive.
bool IsSplitPartExt(const QString& ext) {
  if (ext.size() < 4 || !ext.startsWith(QLatin1String(".z"))) return false;
  return std::all_of(ext.begin() + 2, ext.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QString JoinNonEmpty(const QStringList& parts) {
  QStringList kept;
  for (const QString& p : parts)
    if (!p.isEmpty()) kept << ExcludeTrailingPathDelimiter(p);
  return kept.join(QLatin1Char('/'));
}

// A valid "yyyy-mm-dd" at Pos of Name whose local day starts before Limit.
bool DateBefore(const QString& name, qsizetype pos, int64_t limit) {
  TDateTime date;
  return pos >= 0 && ParseDateAt(name, pos, date) && LocalDayStart(date) < limit;
}

QString UnreadableDirText(const QString& dir) {
  return Format(Tr("Directory could not be read: %s"), {QLatin1Char('"') + dir + QLatin1Char('"')});
}

bool IsZipExt(const QString& ext) { return ext == QLatin1String(".zip"); }
bool IsGzipExt(const QString& ext) { return ext == QLatin1String(".gz") || ext == QLatin1String(".gze"); }

// The UTC time of an FTP entry in Unix seconds: the listing's UTC time, else
// its local time converted.
int64_t FtpUnixTime(const TFtpFileInfo& info) {
  return DateTimeToUnixTime(info.FModifiedDateGMT >= 0.1 ? info.FModifiedDateGMT : FtpLocalToUtc(info.FModifiedDate));
}

// Both the name we use and the name the server listed stand for one entry of
// the folder: a listing is server input.
bool IsSafeFtpEntry(const QString& localName, const TFtpFileInfo& info) {
  return IsSafeListingName(localName) && IsSafeListingName(info.FFileName);
}

QString JoinRel(const QString& rel, const QString& name) {
  return rel.isEmpty() ? name : rel + QLatin1Char('/') + name;
}

}  // namespace

bool IsDeletingFolder(const QString& name) { return name.startsWith(kDeletingPrefix); }

QString DigitsToWildcards(const QString& text, qsizetype from) {
  QString out = text;
  for (qsizetype i = std::max<qsizetype>(from, 0); i < out.size(); ++i)
    if (out[i] >= u'0' && out[i] <= u'9') out[i] = QLatin1Char('?');
  return out;
}

bool TCleanupScan::Stopped() const { return Status && Status->Stopped(); }

void TCleanupScan::ShowFound(int count) const {
  if (Status) Status->SetInfo(Tr("Found: ") + CountText(Tr("No files"), Tr("1 file"), Tr("%u files"), count, true));
}

void TCleanupScan::BuildSecCopyFilters() {
  const TSecSettings none;
  const TSecCopyMasks bak = SecCopyMasks(BakSec, BakSec.Selection, none, 0, TVkSecCopySettings());
  const TSecCopyMasks sync = SecCopyMasks(none, 0, SyncSec, SyncSec.Selection, TVkSecCopySettings());
  SetSecCopyFilter(BakFilter, bak);
  SetSecCopyFilter(SyncFilter, sync);
  if (Subject != csFiles) {
    if (BakFilter.GetMode() != fmOff) BakFilter.SetMode(fmInclude);
    if (SyncFilter.GetMode() != fmOff) SyncFilter.SetMode(fmInclude);
  }
  BakDirMask = bak.BakDirs;
  SyncDirMask = sync.SyncDirs;
}

bool TCleanupScan::IsOldSecCopy(const QString& name, int64_t limit) const {
  static const QString code = QStringLiteral("%bdate%");
  for (const TSecSettings* s : {&BakSec, &SyncSec}) {
    if (!(s->Selection & ssFiles)) continue;
    const qsizetype at = s->FileSuffix.indexOf(code, 0, Qt::CaseInsensitive);
    if (at < 0) continue;
    const QString prefix = s->FileSuffix.left(at);
    qsizetype from = prefix.isEmpty() ? 0 : name.indexOf(prefix, 0, Qt::CaseInsensitive);
    if (from < 0) from = 0;
    const QString m = DigitsToWildcards(name, from);
    qsizetype pos = m.indexOf(DateMask() + QLatin1Char('.'), from);
    if (pos < 0 && m.endsWith(DateMask())) pos = m.size() - DateMask().size();
    if (pos < 0) {
      const QChar sep = s->BDateSeparator.isNull() ? QLatin1Char('-') : s->BDateSeparator;
      pos = m.indexOf(DateMask() + sep + DigitsToWildcards(QStringLiteral("00-00-00."), 0), from);
    }
    if (pos >= from && DateBefore(name, pos, limit)) return true;
  }
  return false;
}

bool TCleanupScan::IsOldDatedDir(const QString& name, int64_t limit) {
  return DateBefore(name, DigitsToWildcards(name, 0).indexOf(DateMask()), limit);
}

bool TCleanupScan::SourceFileMissing(const QString& syncFolder, const QString& relDir, const QString& name) {
  const auto missing = [&](const QString& n) {
    const QString path = JoinNonEmpty({syncFolder, relDir, n});
    return !FileExistsXL(path, false) && !DirectoryExistsXL(path, false);
  };
  if (!missing(name)) return false;
  // A link's description file belongs to the link at the source.
  return !IsLinkInfoFile(name) || missing(name.chopped(kLinkInfoExt.size() + 1));
}

QString TCleanupScan::SyncSourceError(const QString& syncFolder) {
  const QString message = Tr("Synchronization source not available: %s");
  // Against a missing, unmounted or unreadable source every file would look
  // deleted there.
  int code = 0;
  if (syncFolder.trimmed().isEmpty() || PathDrive(syncFolder).isEmpty() || GetPathKind(syncFolder) == PATH_UNKNOWN ||
      !CheckDirectory(syncFolder, code))
    return Format(message, {QLatin1Char('"') + syncFolder + QLatin1Char('"')});
  return {};
}

bool TCleanupScan::PassesSecCopyTest(const QString& name, int dirKind) const {
  const bool secMode = Subject == csSecCopies;
  const bool bakOn = BakFilter.GetMode() != fmOff;
  const bool syncOn = SyncFilter.GetMode() != fmOff;
  switch (dirKind) {
    case dkBakCopies: return bakOn ? BakFilter.MatchesFilter(name) : secMode;
    case dkSyncCopies: return syncOn ? SyncFilter.MatchesFilter(name) : secMode;
    default: {
      const bool r = bakOn ? BakFilter.MatchesFilter(name) : !secMode;
      if (!syncOn) return r;
      return secMode ? r || SyncFilter.MatchesFilter(name) : r && SyncFilter.MatchesFilter(name);
    }
  }
}

int TCleanupScan::SubfolderKind(const QString& name, int dirKind) const {
  const bool expire = Subject == csSecCopies && SecAge;
  if (dirKind != dkPlain) return dirKind == dkSyncCopies && expire && IsOldDatedDir(name, SecLimit) ? dkExpired : dirKind;
  int kind = dkPlain;
  if (MatchesMaskNonEmpty(BakDirMask, name)) kind = dkBakCopies;
  else if (MatchesMaskNonEmpty(SyncDirMask, name)) kind = dkSyncCopies;
  if (kind != dkPlain && expire && MatchesFindPattern(name, QLatin1Char('*') + DateMask() + QLatin1Char('*')) &&
      IsOldDatedDir(name, SecLimit))
    kind = dkExpired;
  return kind;
}

void TCleanupScan::ScanRootDirs(const QString& dir, int& count, TFileTransferList& list) {
  std::vector<TListed> entries;
  if (!ListEntries(dir, entries)) errors_ << UnreadableDirText(dir);
  std::erase_if(entries, [](const TListed& e) { return !IsFolder(e) || IsLink(e) || IsDeletingFolder(e.Name); });
  // The newest backup always stays, whatever the age or filter.
  int64_t newest = INT64_MIN;
  for (const TListed& e : entries) newest = std::max(newest, e.Time);
  for (const TListed& e : entries) {
    if (e.Time == newest || !MatchesAge(Age, e.Time) || !DFilter.MatchesFilter(RemoveFileExt(e.Name))) continue;
    ++count;
    list.AddAndSelectItem(e.Name, ftDir, IncludeTrailingPathDelimiter(dir) + e.Name, QString(), UnixToLocalTime(e.Time),
                          e.Attr);
    RunHost::current().pump();
  }
  ShowFound(count);
}

void TCleanupScan::ScanDirectory(const QString& dir, const QString& syncFolder, int& count, TFileTransferList& list,
                                 int dirKind, const QString& relDir) {
  if (Subject == csRootDirs) {
    ScanRootDirs(dir, count, list);
    return;
  }
  // Depth first, in listing order, on a stack of its own: a deep tree costs
  // memory for its names, never the thread's stack.
  struct TPending {
    QString RelDir;
    int Kind;
    int Parent = -1;      // the index of its folder in Scanned
    qsizetype Slot = -1;  // its place among that folder's subfolders
  };
  // One whole scan of a folder is kept; a second one leaves none.
  keeping_ = relDir.isEmpty() && wholeScans_++ == 0;
  if (!keeping_) Scanned = TScannedFolders();
  if (keeping_) Scanned.Root = ExcludeTrailingPathDelimiter(dir);
  std::vector<TPending> pending{{relDir, dirKind}};
  while (!pending.empty()) {
    if (Stopped()) {
      Scanned = TScannedFolders();
      keeping_ = false;
      return;
    }
    const TPending next = std::move(pending.back());
    pending.pop_back();
    std::vector<TListed> entries;
    const size_t kept = Scanned.Folders.size();
    if (!ScanFolder(dir, syncFolder, count, list, next.Kind, next.RelDir, entries, next.Parent)) continue;
    const int index = keeping_ && Scanned.Folders.size() > kept ? int(kept) : -1;
    if (index >= 0 && next.Parent >= 0) Scanned.Folders[size_t(next.Parent)].Subfolders[size_t(next.Slot)].second = index;
    const size_t first = pending.size();
    qsizetype slot = 0;
    for (const TListed& e : entries) {
      if (!IsFolder(e) || IsLink(e)) continue;
      const int kind = SubfolderKind(e.Name, next.Kind);
      if (Subject != csSecCopies && kind != dkPlain) continue;
      TPending sub{next.RelDir.isEmpty() ? e.Name : next.RelDir + QLatin1Char('/') + e.Name, kind};
      if (index >= 0) {
        // The subfolders were kept in the same order.
        const auto& kept = Scanned.Folders[size_t(index)].Subfolders;
        while (slot < qsizetype(kept.size()) && kept[size_t(slot)].first != e.Name) ++slot;
        if (slot < qsizetype(kept.size())) {
          sub.Parent = index;
          sub.Slot = slot++;
        }
      }
      pending.push_back(std::move(sub));
    }
    std::reverse(pending.begin() + qsizetype(first), pending.end());
  }
  keeping_ = false;
}

bool TCleanupScan::ScanFolder(const QString& dir, const QString& syncFolder, int& count, TFileTransferList& list,
                              int dirKind, const QString& relDir, std::vector<TListed>& entries, int parent) {
  const QString folder = ExcludeTrailingPathDelimiter(relDir.isEmpty() ? dir : JoinNonEmpty({dir, relDir}));
  TListed self;
  if (!FolderEntry(folder, self)) {
    errors_ << UnreadableDirText(folder);
    return false;
  }
  if (IsLink(self) || !IsFolder(self)) return false;
  const bool secMode = Subject == csSecCopies;
  if (relDir.isEmpty()) {
    list.AddItem(ShortenPath(folder, kDisplayWidth), ftRoot, folder, QString(), UnixToLocalTime(self.Time), self.Attr);
    list.AddAndSelectItem(folder, ftDir, folder, QString(), UnixToLocalTime(self.Time), self.Attr);
  } else {
    list.AddAndSelectItem(QStringLiteral("./") + relDir, ftDir, folder, QString(), UnixToLocalTime(self.Time), self.Attr);
  }
  const int dirIndex = list.Count() - 1;
  if (Status) Status->SetStatus(folder);

  // The folder is read once, each file judged as it comes; only its
  // subfolders, the parts of split archives and the ".zip" files taken are
  // kept. Nothing here asks the archive bit: the folder's marks are not read.
  constexpr int kAttr = faAnyFile | faNoArchiveBit;
  entries.clear();
  std::vector<TListed> parts;       // the parts of split archives, in listing order
  QHash<QString, QString> zipsTaken;  // name without ".zip" -> its path, of the ".zip" files taken
  QStringList leftovers;            // temporary files of ours a cut run may have left
  TScannedFolder kept;
  kept.RelDir = relDir;
  kept.Path = folder;
  kept.Parent = parent;
  bool stopped = false;
  const bool read = EachEntry(folder, kAttr, [&](const TListed& e) {
    if (Stopped()) {
      stopped = true;
      return false;
    }
    const bool subfolder = IsFolder(e) && !IsLink(e);
    const bool file = !IsFolder(e) && !IsLink(e);
    if (file && e.Name.startsWith(u".vaultkeep-") && IsTempFileName(EncodeFileName(e.Name))) {
      leftovers << e.Name;
      return true;
    }
    if (subfolder) kept.Subfolders.push_back({e.Name, -1});
    else ++kept.Entries;
    if (subfolder && relDir.isEmpty() && IsDeletingFolder(e.Name)) return true;
    if ((!subfolder || (!secMode && SubfolderKind(e.Name, dirKind) != dkPlain)) &&
        e.Name.compare(kTimeStampFileName, Qt::CaseInsensitive) != 0)
      ++listed_;
    if (subfolder) {
      entries.push_back(e);
      return true;
    }
    if (!file) return true;
    const QString ext = AskedExt(e.Name);
    // A part goes with its ".zip" or not at all.
    if (IsSplitPartExt(ext)) {
      parts.push_back(e);
      return true;
    }
    if (e.Name.compare(kTimeStampFileName, Qt::CaseInsensitive) == 0) return true;
    ++examined_;
    const QString path = folder + QLatin1Char('/') + e.Name;
    // The tests on the file's own name and time come first: a file they turn away is never opened.
    bool take = dirKind == dkExpired;
    const bool tested = !take;
    if (tested && !(PassesSecCopyTest(e.Name, dirKind) && MatchesAge(Age, e.Time))) {
      pump_();
      return true;
    }
    QString display = e.Name;
    bool compressed = false, zipped = false;
    if (UnPack && (IsGzipExt(ext) || ext == QLatin1String(".zip"))) {
      if (tested && InsideNameDecides()) {
        TGzFileInfo info;
        try {
          if (IsGzipExt(ext)) compressed = GetGzFileInfo(path, info);
          else compressed = zipped = GetZipFileInfo(path, info) == 0;
        } catch (const EInOutError&) {
          compressed = zipped = false;
        }
        // A stored name that is no single file name would test outside the source.
        if (compressed)
          display = !secMode && IsSafeRestoredName(info.Filename) ? info.Filename : RemoveFileExt(e.Name);
      } else if (IsGzipExt(ext)) {
        // Nothing turns on the stored name: the file is named as its copy was, as on a server.
        display = RemoveFileExt(e.Name);
        compressed = true;
      }
    }
    if (!compressed && HasCrypt && ext == QLatin1String(".enc")) display = RemoveFileExt(e.Name);

    if (tested) {
      take = DFilter.MatchesFilter(display);
      if (take && TypesMode != ctAllTypes) {
        const bool listed = TypeList.contains(ExtractFileExt(display).mid(1), Qt::CaseInsensitive);
        take = TypesMode == ctOnlyTypes ? listed : !listed;
      }
      if (take) {
        if (secMode && SecAge) take = IsOldSecCopy(display, SecLimit);
        else if (SyncActive()) take = SourceFileMissing(syncFolder, relDir, display);
      }
    }
    if (take) {
      ++count;
      list.AddItem(display, ftFile, path, QString(), UnixToLocalTime(e.Time), e.Attr, 0, e.Size, e.Size, compressed,
                   zipped, false, true);
      if (ext == QLatin1String(".zip")) zipsTaken.insert(RemoveFileExt(e.Name), path);
    }
    pump_();
    return true;
  });
  if (!read && !stopped) errors_ << UnreadableDirText(folder);
  // A split archive goes with its ".zip": its parts are taken after the files.
  for (const TListed& part : parts) {
    const auto zip = zipsTaken.constFind(RemoveFileExt(part.Name));
    if (zip == zipsTaken.constEnd()) continue;
    const QString partPath = folder + QLatin1Char('/') + part.Name;
    list.AddItem(part.Name, ftFile, partPath, QString(), UnixToLocalTime(part.Time), part.Attr, 0, part.Size, part.Size,
                 false, false, false, true);
    splitParts_.insert(partPath, *zip);
  }
  // What a cut run left of ours goes; a file a writer holds stays like any other entry.
  for (const QString& name : std::as_const(leftovers))
    if (!RemoveLeftoverTemp(folder + QLatin1Char('/') + name)) ++kept.Entries;
  if (read && !stopped && keeping_) Scanned.Folders.push_back(std::move(kept));
  if (stopped) return false;
  if (dirIndex == list.Count() - 1) list.RemoveEntry(dirIndex);
  ShowFound(count);
  return true;
}

void TCleanupScan::SelectOldestForSpace(TFileTransferList& list, int64_t amount) {
  struct TUnit {
    TDateTime Time;
    int64_t Size = 0;
    QStringList Sources;
  };
  std::vector<TUnit> units;
  QHash<QString, size_t> unitOf;  // a ".zip"'s path -> its unit
  for (int i = 0; i < list.Count(); ++i) {
    const TFileTransferInfo& e = list.GetFileTransferInfo(i);
    if (e.FType != ftFile || splitParts_.contains(e.FSource)) continue;
    unitOf.insert(e.FSource, units.size());
    units.push_back({e.FTimeStamp, e.FSize, {e.FSource}});
  }
  if (units.empty()) return;
  for (int i = 0; i < list.Count(); ++i) {
    const TFileTransferInfo& e = list.GetFileTransferInfo(i);
    const auto part = splitParts_.constFind(e.FSource);
    if (e.FType != ftFile || part == splitParts_.constEnd() || !unitOf.contains(*part)) continue;
    TUnit& u = units[unitOf.value(*part)];
    u.Size += e.FSize;
    u.Sources << e.FSource;
  }
  std::stable_sort(units.begin(), units.end(), [](const TUnit& a, const TUnit& b) { return a.Time < b.Time; });
  QSet<QString> kept;
  int64_t sum = 0;
  for (const TUnit& u : units) {
    for (const QString& s : u.Sources) kept.insert(s);
    sum += u.Size;
    if (sum > amount) break;
  }
  // Space is never made by deleting the whole backup.
  if (kept.size() >= listed_) {
    RefusedSpace = 0;
    for (const TUnit& u : units) RefusedSpace += u.Size;
    kept.clear();
  }
  for (int i = list.Count() - 1; i >= 0; --i)
    if (list.GetFileType(i) == ftFile && !kept.contains(list.GetFileTransferInfo(i).FSource)) list.RemoveEntry(i);
}

void TCleanupScan::ScanTarget(const QString& dir, const QString& source, int& count, TFileTransferList& list,
                              QStringList& errors) {
  list.AddItem(source + QStringLiteral(" <=>"), ftTarget, QString(), QString(), Now(), 0);
  ScanAgainst(dir, source, count, list, errors);
}

void TCleanupScan::ScanAgainst(const QString& dir, const QString& source, int& count, TFileTransferList& list,
                               QStringList& errors) {
  const QString error = SyncSourceRefusal(source, dir);
  if (!error.isEmpty()) {
    errors << error;
    return;
  }
  const int entries = list.Count(), selected = count, examined = examined_;
  ScanDirectory(dir, source, count, list);
  KeepHalf(source, dir, entries, selected, examined, count, list, errors);
}

QString TCleanupScan::SyncSourceRefusal(const QString& source, const QString& dir) {
  const QString error = SyncSourceError(source);
  if (!error.isEmpty()) return error;
  TDeviceCheck device;
  if (Devices) device = CheckDevice(*Devices, kSyncDeviceKey, source, source, Prompts);
  if (!device.Same) {
    QString text = device.Refusal.value(0);
    for (qsizetype i = 1; i < device.Refusal.size(); ++i)
      text += i == 1 ? QStringLiteral(" (") + device.Refusal[i] + u')' : QStringLiteral(" - ") + device.Refusal[i];
    return text;
  }
  // Against an empty folder where a medium should be, every file looks deleted there.
  if (!HoldsFiles(source) && (dir.isEmpty() || HoldsFiles(dir)))
    return Format(Tr("Synchronization source \"%s\" is empty: nothing was deleted against it"), {source});
  if (!device.Accepted.isEmpty()) Notes << device.Accepted;
  if (!device.Identity.isEmpty()) SyncDevices.append({source, device.Identity});
  return {};
}

void TCleanupScan::KeepHalf(const QString& source, const QString& where, int entries, int selectedBefore,
                            int examinedBefore, int& count, TFileTransferList& list, QStringList& errors) {
  QString text;
  if (SyncDeletionAllowed(Prompts, count - selectedBefore, examined_ - examinedBefore, where, text)) {
    if (!text.isEmpty()) Notes << text + Tr(" - confirmed");
    return;
  }
  while (list.Count() > entries) list.RemoveEntry(list.Count() - 1);
  count = selectedBefore;
  // Its identity is not kept either: nothing was compared with it.
  SyncDevices.removeIf([&](const QPair<QString, QString>& d) { return d.first == source; });
  errors << text + Tr(" Nothing was synchronized");
}

int TCleanupScan::ScanLocal(const QString& dir, int& count, TFileTransferList& list, QStringList& errors) {
  Scanned = TScannedFolders();
  wholeScans_ = 0;
  errors_.clear();
  examined_ = 0;
  SyncDevices.clear();
  Notes.clear();
  const int targets = ScanLocalTargets(dir, count, list, errors);
  errors << errors_;
  return targets;
}

int TCleanupScan::ScanLocalTargets(const QString& dir, int& count, TFileTransferList& list, QStringList& errors) {
  splitParts_.clear();
  listed_ = 0;
  RefusedSpace = -1;
  BuildSecCopyFilters();
  int targets = 0;
  if (SyncMode == syOrigin && Subject == csFiles) {
    const QString ident = DriveIdPattern(DriveIdent);
    const QString cleaned = IncludeTrailingPathDelimiter(dir);
    const QString target = DriveFolderTarget(cleaned, ident, RootDir);
    if (!target.isEmpty()) {
      ScanTarget(dir, target, count, list, errors);
      ++targets;
    } else {
      std::vector<TListed> entries;
      ListEntries(dir, entries);
      for (const TListed& e : entries) {
        if (Stopped()) break;
        if (!IsFolder(e) || IsLink(e)) continue;
        const QString drive = DriveFolderRoot(e.Name, ident, RootDir);
        if (drive.isEmpty()) continue;
        ScanTarget(cleaned + e.Name, drive, count, list, errors);
        ++targets;
      }
    }
    return targets;
  }
  if (SyncActive()) {
    ScanAgainst(dir, SyncDir, count, list, errors);
    return 1;
  }
  ScanDirectory(dir, SyncDir, count, list);
  if (SyncMode == syNone && DelVol) SelectOldestForSpace(list, VolSize);
  return 1;
}

void TCleanupScan::ScanFtpRootDirs(TExtFtp& ftp, int& count, TFileTransferList& list) {
  TDirectoryList dirs;
  ftp.SetValidDirectoryListing(false);
  if (!ftp.GetDirList(dirs)) {
    NoteRetries(ftp);
    errors_ << UnreadableDirText(ftp.CurrentDir()) + QStringLiteral(" - ") + ftp.IndyError();
    return;
  }
  NoteListing(ftp, QString(), true);
  // The newest backup always stays, whatever the age or filter.
  int64_t newest = INT64_MIN;
  for (int i = 0; i < dirs.Count(); ++i)
    if (IsSafeFtpEntry(dirs.Strings(i), *dirs.Objects(i))) newest = std::max(newest, FtpUnixTime(*dirs.Objects(i)));
  for (int i = 0; i < dirs.Count(); ++i) {
    const QString& name = dirs.Strings(i);
    const TFtpFileInfo& info = *dirs.Objects(i);
    const int64_t time = FtpUnixTime(info);
    if (!IsSafeFtpEntry(name, info) || time == newest || !MatchesAge(Age, time) ||
        !DFilter.MatchesFilter(RemoveFileExt(name)))
      continue;
    ++count;
    list.AddAndSelectItem(name, ftDir, info.FFileName, QString(), info.FModifiedDate, 0);
    RunHost::current().pump();
  }
  ShowFound(count);
}

void TCleanupScan::NoteRetries(TExtFtp& ftp) {
  for (const QString& error : ftp.TakeRetries()) Notes << FtpRetryText(error);
}

void TCleanupScan::NoteListing(TExtFtp& ftp, const QString& relFtp, bool foldersOnly) {
  NoteRetries(ftp);
  for (const TFtpListingNote& note : ftp.ListingNotes()) {
    const TFtpListingNote shown{note.Kind, JoinRel(relFtp, note.Name)};
    if (note.Kind == TFtpListingNote::Repeated) Notes << FtpRepeatedText(shown.Name);
    else if (!foldersOnly) errors_ << FtpLeftOutText(shown, TFtpTool::Cleanup);
  }
}

bool TCleanupScan::ScanFtpDirectory(TExtFtp& ftp, const QString& syncFolder, const QString& relSync, int& count,
                                    TFileTransferList& list, int dirKind, const QString& relFtp) {
  if (Subject == csRootDirs) {
    ScanFtpRootDirs(ftp, count, list);
    return true;
  }
  if (Stopped()) return false;
  const bool secMode = Subject == csSecCopies;
  if (relFtp.isEmpty()) {
    list.AddItem(ftp.CurrentDir(), ftRoot, QString(), QString(), Now(), 0);
    list.AddAndSelectItem(QStringLiteral("./"), ftDir, QString(), QString(), Now(), 0);
  } else {
    // Entered by the name it was listed by: a listing never leads outside this folder.
    const QString name = relFtp.section(QLatin1Char('/'), -1);
    if (!ftp.ChangeToDir(name, TFtpName::Listed)) {
      errors_ << UnreadableDirText(QStringLiteral("./") + relSync) + QStringLiteral(" - ") + ftp.IndyError();
      return true;
    }
    list.AddAndSelectItem(QStringLiteral("./") + relSync, ftDir, relFtp, QString(), Now(), 0);
  }
  const int dirIndex = list.Count() - 1;
  if (Status) Status->SetStatus(relFtp.isEmpty() ? ftp.CurrentDir() : QStringLiteral("./") + relSync);

  bool goOn = true;
  TFileList files;
  TDirectoryList dirs;
  ftp.SetValidDirectoryListing(false);
  if (!ftp.GetFileList(files) || !ftp.GetDirList(dirs)) {
    NoteRetries(ftp);
    errors_ << UnreadableDirText(relFtp.isEmpty() ? ftp.CurrentDir() : QStringLiteral("./") + relSync) +
                   QStringLiteral(" - ") + ftp.IndyError();
    files.Clear();
    dirs.Clear();
  } else {
    NoteListing(ftp, relFtp, false);
  }
  // A split archive goes with its ".zip": its parts are judged and taken with it.
  QHash<QString, int> zips;  // name without ".zip" -> index
  for (int i = 0; i < files.Count(); ++i)
    if (IsZipExt(LowerExt(files.Strings(i)))) zips.insert(RemoveFileExt(files.Strings(i)), i);
  auto zipOf = [&](const QString& name) {
    return IsSplitPartExt(LowerExt(name)) ? zips.value(RemoveFileExt(name), -1) : -1;
  };
  for (int i = 0; i < files.Count() && goOn; ++i) {
    const QString& name = files.Strings(i);
    const TFtpFileInfo& info = *files.Objects(i);
    if (!IsSafeFtpEntry(name, info) || !info.FPlainFile || IsSplitPartExt(LowerExt(name))) continue;
    if (name.compare(kTimeStampFileName, Qt::CaseInsensitive) == 0) continue;
    ++examined_;
    const QString ext = LowerExt(name);
    const int64_t time = FtpUnixTime(info);
    QString display = name;
    bool compressed = false;
    if (UnPack && (IsGzipExt(ext) || IsZipExt(ext))) {
      display = RemoveFileExt(name);
      compressed = true;
    } else if (HasCrypt && ext == QLatin1String(".enc")) {
      display = RemoveFileExt(name);
    }
    bool take = dirKind == dkExpired;
    if (!take) {
      take = !secMode || PassesSecCopyTest(name, dirKind);
      take = take && MatchesAge(Age, time) && DFilter.MatchesFilter(display);
      if (take && TypesMode != ctAllTypes) {
        const bool listed = TypeList.contains(ExtractFileExt(display).mid(1), Qt::CaseInsensitive);
        take = TypesMode == ctOnlyTypes ? listed : !listed;
      }
      if (take) {
        if (secMode && SecAge) {
          take = IsOldSecCopy(display, SecLimit);
        } else if (SyncActive()) {
          take = SourceFileMissing(syncFolder, relSync, display);
          // A zip that holds more than one file is named by its own name.
          if (take && IsZipExt(ext)) {
            compressed = false;
            display += QStringLiteral(".zip");
            take = SourceFileMissing(syncFolder, relSync, display);
          }
        }
      }
    }
    if (take) {
      ++count;
      list.AddItem(display, ftFile, JoinRel(relFtp, info.FFileName), QString(), info.FModifiedDate, 0, 0, 0, 0,
                   compressed, false, false, true);
      if (IsZipExt(ext)) {
        for (int p = 0; p < files.Count(); ++p) {
          if (zipOf(files.Strings(p)) != i || !files.Objects(p)->FPlainFile) continue;
          const TFtpFileInfo& part = *files.Objects(p);
          if (!IsSafeFtpEntry(files.Strings(p), part)) continue;
          list.AddItem(files.Strings(p), ftFile, JoinRel(relFtp, part.FFileName), QString(), part.FModifiedDate, 0, 0,
                       0, 0, false, false, false, true);
        }
      }
    }
    RunHost::current().pump();
    goOn = !Stopped();
  }
  ShowFound(count);
  if (!relFtp.isEmpty() && dirIndex == list.Count() - 1) list.SetFileType(dirIndex, ftEmpty);

  for (int i = 0; i < dirs.Count() && goOn; ++i) {
    const QString& name = dirs.Strings(i);
    const TFtpFileInfo& info = *dirs.Objects(i);
    if (!IsSafeFtpEntry(name, info)) continue;
    int kind = dirKind;
    if (secMode) {
      if (dirKind == dkPlain) {
        kind = SubfolderKind(name, dkPlain);
      } else if (dirKind == dkSyncCopies && SecAge && IsOldDatedDir(name, SecLimit)) {
        kind = dkExpired;
      }
    }
    goOn = ScanFtpDirectory(ftp, syncFolder, JoinRel(relSync, name), count, list, kind, JoinRel(relFtp, info.FFileName));
  }
  if (relFtp.isEmpty()) return goOn;
  // Everything after this folder is listed from its parent: without the way
  // back the scan would list the wrong folders.
  if (!ftp.ChangeOneDirUp()) {
    errors_ << Format(Tr("Could not return to the parent directory on the FTP server: %s"),
                      {QStringLiteral("./") + relSync + QStringLiteral(" - ") + ftp.IndyError()});
    return false;
  }
  list.AddItem(relSync.section(QLatin1Char('/'), -1), ftDirUp, relFtp.section(QLatin1Char('/'), -1), QString(), Now(),
               0);
  return goOn;
}

bool TCleanupScan::ScanFtpTarget(TExtFtp& ftp, const QString& source, int& count, TFileTransferList& list,
                                 QStringList& errors) {
  // The server's folder is not listed first: it counts as holding files.
  const QString error = SyncSourceRefusal(source, QString());
  if (!error.isEmpty()) {
    errors << error;
    return true;
  }
  const int entries = list.Count(), selected = count, examined = examined_;
  const bool goOn = ScanFtpDirectory(ftp, source, QString(), count, list);
  KeepHalf(source, ftp.CurrentDir(), entries, selected, examined, count, list, errors);
  return goOn;
}

int TCleanupScan::ScanFtp(TExtFtp& ftp, const QString& ftpDir, int& count, TFileTransferList& list,
                          QStringList& errors) {
  errors_.clear();
  splitParts_.clear();
  examined_ = 0;
  SyncDevices.clear();
  Notes.clear();
  if (Subject == csSecCopies) {
    BuildSecCopyFilters();
  } else {
    BakFilter.SetMode(fmOff);
    SyncFilter.SetMode(fmOff);
    BakDirMask.clear();
    SyncDirMask.clear();
  }
  int targets = 0;
  if (SyncMode == syOrigin && Subject == csFiles) {
    const QString ident = DriveIdPattern(DriveIdent);
    QString folder = ftpDir;
    if (!folder.startsWith(QLatin1Char('/'))) folder.prepend(QLatin1Char('/'));
    folder = IncludeTrailingPathDelimiter(folder);
    const QString source = DriveFolderTarget(folder, ident, RootDir);
    if (!source.isEmpty()) {
      list.AddItem(source + QStringLiteral(" <=>"), ftTarget, QString(), QString(), Now(), 0);
      ++targets;
      ScanFtpTarget(ftp, source, count, list, errors);
    } else {
      TDirectoryList dirs;
      ftp.SetValidDirectoryListing(false);
      if (!ftp.GetDirList(dirs)) errors_ << UnreadableDirText(ftp.CurrentDir()) + QStringLiteral(" - ") + ftp.IndyError();
      for (int i = 0; i < dirs.Count() && !Stopped(); ++i) {
        const QString& name = dirs.Strings(i);
        const TFtpFileInfo& info = *dirs.Objects(i);
        if (!IsSafeFtpEntry(name, info)) continue;
        const QString drive = DriveFolderRoot(name, ident, RootDir);
        if (drive.isEmpty()) continue;
        list.AddItem(drive + QStringLiteral(" <=>"), ftTarget, info.FFileName, QString(), Now(), 0);
        ++targets;
        if (!ftp.ChangeToDir(info.FFileName, TFtpName::Listed)) {
          errors_ << UnreadableDirText(name) + QStringLiteral(" - ") + ftp.IndyError();
          continue;
        }
        const bool goOn = ScanFtpTarget(ftp, drive, count, list, errors);
        if (!ftp.ChangeOneDirUp()) {
          errors_ << Format(Tr("Could not return to the parent directory on the FTP server: %s"),
                            {name + QStringLiteral(" - ") + ftp.IndyError()});
          break;
        }
        if (!goOn) break;
      }
    }
  } else if (SyncActive()) {
    ScanFtpTarget(ftp, SyncDir, count, list, errors);
    targets = 1;
  } else {
    ScanFtpDirectory(ftp, SyncDir, QString(), count, list);
    targets = 1;
  }
  errors << errors_;
  return targets;
}
