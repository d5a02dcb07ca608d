/*
 * Handles a zip archive split into .z01, .z02 and so on plus a last .zip file as one unit:
 * counting, sizing, deleting, copying, renaming and replacing. A change of several names within a
 * folder is first written to a journal as a TSetSwitch and then carried out by CarryOutSwitch:
 * renames, a commit line, deletions, and last the removal of the journal. Before the commit a
 * failed rename is undone; after it the switch only goes forward. FinishZipSwitches picks up
 * journals left in a folder and completes or discards their switches.
 */
#include "engine/formats/split_archive.h"

#include <sys/stat.h>

#include <QList>
#include <algorithm>
#include <functional>
#include <memory>

#include "engine/formats/zip_directory_end.h"
#include "engine/core/run_host.h"
#include "engine/formats/zip_records.h"
#include "foundation/ext_file_stream.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "platform/carried_properties.h"
#include "platform/delete_emptied.h"
#include "platform/journal_file.h"
#include "platform/name_codec.h"
#include "platform/replace_file.h"
#include "platform/temp_names.h"
#include "platform/win_errors.h"

namespace {
constexpr int kCopyBufferSize = 256 * 1024;
// With a pause of 40 ms for each second of WaitSeconds, 26 retries come to slightly more than the
// wait asked for: 10 seconds give 26 * 400 ms = 10.4 s.
constexpr int kRenameAttempts = 26;

// The part names followed by the archive's own name.
QList<QString> ArchiveFiles(const QString& zipName, int count) {
  // The archive's own file is last in the list; callers rely on this for last() and for size() - 1
  // as the number of parts. A negative count gives that file alone.
  QList<QString> files;
  for (int i = 0; i < count; ++i) files.append(GetZipSegmentName(zipName, i));
  files.append(ExtendedLengthPath(zipName));
  return files;
}

// The parts and the last file of an existing archive; a Windows code.
int ExistingArchiveFiles(const QString& zipName, QList<QString>& files) {
  if (!FileExistsXL(zipName)) return ERROR_FILE_NOT_FOUND;
  try {
    files = ArchiveFiles(zipName, GetZipSegmentCount(zipName));
  } catch (const EExtFileStreamError& e) {
    return e.ErrorCode;
  }
  return 0;
}
}  // namespace

int GetZipSegmentCount(const QString& zipName) {
  TExtFileStream file(ExtendedLengthPath(zipName), fmOpenRead | fmShareDenyNone);
  QByteArray bytes;
  TZipEndRecord end;
  // The end record is expected as the very last bytes; there is no search backwards past an
  // archive comment. A file without the record there counts as having no parts.
  int64_t endPos = file.Size() - TZipEndRecord::kSize;
  if (!ReadZipBytesAt(file, endPos, bytes, TZipEndRecord::kSize) || !TZipEndRecord::Parse(bytes, end)) return 0;
  // Disk numbers start at 0, so the number of the last disk is also the count of parts before it:
  // 2 for .z01, .z02 and .zip.
  if (!end.PointsToZip64()) return end.ThisDisk;
  TZip64Locator locator;
  if (!ReadZipBytesAt(file, endPos - TZip64Locator::kSize, bytes, TZip64Locator::kSize) ||
      !TZip64Locator::Parse(bytes, locator) || locator.TotalDisks == 0)
    return 0;
  // The locator counts the disks including the last file, hence the minus one; a total of 0 was
  // refused above because it would wrap.
  return int(locator.TotalDisks - 1);
}

QString GetZipSegmentName(const QString& zipName, int index) {
  // Index 0 gives .z01. Two digits are the minimum, not the limit: index 99 gives .z100.
  return ExtendedLengthPath(ReplaceFileExt(zipName, QStringLiteral("z%1").arg(index + 1, 2, 10, QLatin1Char('0'))));
}

// The result holds indexes from 0, so 0 stands for .z01.
QList<int> MissingZipSegments(const QString& zipName, int count) {
  QList<int> missing;
  for (int i = 0; i < count; ++i)
    if (!FileExistsXL(GetZipSegmentName(zipName, i))) missing.append(i);
  return missing;
}

int64_t GetZipArchiveSize(const QString& zipName) {
  QList<QString> files;
  // When the parts cannot be determined, the size of the named file alone is the answer.
  if (ExistingArchiveFiles(zipName, files) != 0) return FileSizeXL(zipName);
  int64_t size = 0;
  for (const QString& f : files) size += FileSizeXL(f);
  return size;
}

int DeleteZipArchive(const QString& zipName, int count) {
  if (!FileExistsXL(zipName)) return 0;
  QList<QString> files = ArchiveFiles(zipName, count);
  // A negative count asks for the number of parts to be read from the archive itself.
  if (count < 0) {
    if (int e = ExistingArchiveFiles(zipName, files)) return e;
  }
  // The parts go first and the .zip last, so after a failure the file that tells the number of
  // parts is still there.
  for (const QString& f : files)
    if (int e = DeleteExistingFileXL(f, false)) return e;
  return 0;
}

int CopyZipArchive(const QString& sourceName, const QString& destName) {
  QList<QString> from;
  if (int e = ExistingArchiveFiles(sourceName, from)) return e;
  const QList<QString> to = ArchiveFiles(destName, int(from.size()) - 1);
  try {
    // The last file is copied after its parts, so it does not appear at the destination before
    // they are complete.
    for (qsizetype i = 0; i < from.size(); ++i) CopyFileCheckedXL(from[i], to[i], -1, kCopyBufferSize);
  } catch (const ECopyError& e) {
    return e.ErrorCode;
  }
  return 0;
}

namespace {
// Rename, retried after WaitSeconds * 40 ms while Attempts (for the whole
// archive) last.
int RenameWithRetries(const std::function<int()>& rename, int waitSeconds, int& attempts) {
  // The first try is not counted, only the repeats. Callers keep one counter across several files,
  // so a blocked archive does not wait the full time for each of them.
  int e = rename();
  while (e != 0 && waitSeconds > 0 && attempts < kRenameAttempts) {
    ++attempts;
    RunHost::current().sleepMs(waitSeconds * 1000 / 25);
    e = rename();
  }
  return e;
}
}  // namespace

// Called, when set, before each single step of CarryOutSwitch, which makes it possible to observe
// or stop a switch at a given point.
void (*SwitchStepHook)() = nullptr;

namespace {

// FinishZipSwitches finds journals by this prefix, so the creating and the searching side must
// share it.
const QString kJournalPrefix = QStringLiteral(".vaultkeep-switch-");
constexpr char kSwitchHeader[] = "vaultkeep switch 1\n";
constexpr char kSwitchCommitted[] = "C\n";

void Step() {
  if (SwitchStepHook) SwitchStepHook();
}

// Hex keeps spaces and line breaks in a name from being taken for the journal's own separators.
QByteArray Hex(const QString& name) { return EncodeFileName(name).toHex(); }

bool Unhex(const QByteArray& hex, QString& name, bool single) {
  const QByteArray bytes = QByteArray::fromHex(hex);
  // fromHex skips characters that are not hex digits, so only converting back shows whether the
  // text was well formed.
  if (bytes.toHex() != hex.toLower()) return false;
  // A step's name must be one plain name within its folder; the folder itself, read with Single
  // false, may be empty or a path.
  if (single && (bytes.isEmpty() || bytes.contains('/') || bytes.contains('\0') || bytes == "." || bytes == ".."))
    return false;
  name = DecodeFileName(bytes);
  return true;
}

// Files in one local folder, named by their single names.
class TLocalPlace : public TSwitchPlace {
 public:
  // The folder argument of the methods is ignored: names are resolved in dir_, which suits plans
  // whose steps have an empty folder.
  TLocalPlace(const QString& dir, int waitSeconds) : dir_(dir), waitSeconds_(waitSeconds) {}
  bool Exists(const QString&, const QString& name) override { return FileExistsXL(Path(name), false); }
  int Rename(const QString&, const QString& from, const QString& to) override {
    // attempts_ lives as long as the place, so the renames of a switch and their undoing share one
    // allowance of retries.
    return RenameWithRetries([&] { return RenameFileXL(Path(from), Path(to)); }, waitSeconds_, attempts_);
  }
  int Delete(const QString&, const QString& name) override { return DeleteFileEmptied(Path(name)); }
  int FinishMove(const QString&, const QString& from, const QString& to) override {
    struct stat a, b;
    // Same device and inode mean that the move gave the file its new name but the old one
    // remained. If From is gone, or is a different file, there is nothing to finish. lstat looks
    // at a link itself, not at its target.
    if (::lstat(EncodeFileName(Path(from)).constData(), &a) != 0 ||
        ::lstat(EncodeFileName(Path(to)).constData(), &b) != 0 || !S_ISREG(a.st_mode) || a.st_dev != b.st_dev ||
        a.st_ino != b.st_ino)
      return 0;
    // One file under two names: only the name goes, never its data.
    return DeleteFileXL(Path(from), false);
  }

 private:
  QString Path(const QString& name) const { return dir_ + QLatin1Char('/') + name; }
  QString dir_;
  int waitSeconds_;
  int attempts_ = 0;
};

QString FolderOfArchive(const QString& zipName) {
  QString dir = ExtractFilePath(ExtendedLengthPath(zipName));
  // The trailing slash goes so that folders can be compared as strings; the root keeps its slash.
  if (dir.size() > 1 && dir.endsWith(QLatin1Char('/'))) dir.chop(1);
  return dir.isEmpty() ? QStringLiteral(".") : dir;
}

// Writes the journal of Plan into Dir and carries it out.
int RunLocalSwitch(TSetSwitch& plan, const QString& dir, int waitSeconds) {
  TJournalFile journal;
  plan.Phase = 1;
  // The steps and the armed line are written together before the first rename, so an interrupted
  // switch can be completed from the journal alone.
  if (int e = journal.Create(dir, kJournalPrefix, plan.Save() + kSwitchArmed)) return e;
  TLocalPlace place(dir, waitSeconds);
  return CarryOutSwitch(plan, journal, place, false);
}

// Only the last components are kept, so both paths must lie in the folder that the switch works
// in.
TSwitchStep RenameStep(const QString& from, const QString& to) {
  return {'R', QString(), ExtractFileName(from), ExtractFileName(to)};
}

}  // namespace

QByteArray TSetSwitch::Save() const { return kSwitchHeader + SaveSteps(); }

QByteArray TSetSwitch::SaveSteps() const {
  QByteArray text;
  QString folder;
  for (const TSwitchStep& s : Steps) {
    // A folder line is written only when the folder changes. The start value is empty, so steps
    // without a folder need none. Renaming a.z01 to b.z01 then gives the single line "R 612e7a3031
    // 622e7a3031".
    if (s.Folder != folder) {
      text += "F " + Hex(s.Folder) + '\n';
      folder = s.Folder;
    }
    text += s.Kind;
    text += ' ' + Hex(s.From);
    if (s.Kind == 'R') text += ' ' + Hex(s.To);
    text += '\n';
  }
  return text;
}

bool TSetSwitch::Load(const QByteArray& text) {
  Steps.clear();
  Phase = 0;
  if (!text.startsWith(kSwitchHeader)) return false;
  // The minus one leaves out the literal's closing zero byte, which is not in the text.
  QList<QByteArray> lines = text.mid(qsizetype(sizeof kSwitchHeader - 1)).split('\n');
  // A line cut off by a kill is not part of the journal.
  lines.removeLast();
  QString folder;
  for (const QByteArray& line : lines) {
    const QList<QByteArray> f = line.split(' ');
    if (line == "A") {
      // Lines are taken in order, and max keeps an armed line from lowering a phase that is
      // already committed.
      Phase = std::max(Phase, 1);
    } else if (line == "C") {
      Phase = 2;
    } else if (f.size() == 2 && f[0] == "F") {
      // The folder holds for the steps that follow, until the next F line.
      if (!Unhex(f[1], folder, false)) return false;
    } else if ((f.size() == 2 && (f[0] == "T" || f[0] == "D")) || (f.size() == 3 && f[0] == "R")) {
      TSwitchStep s{f[0][0], folder, {}, {}};
      if (!Unhex(f[1], s.From, true) || (f.size() == 3 && !Unhex(f[2], s.To, true))) return false;
      Steps.append(s);
    } else {
      // One unknown line rejects the whole text, so a plan is never carried out with a step left
      // out.
      return false;
    }
  }
  return true;
}

// Phase says how far the journal got: 0 not armed, 1 armed, 2 committed. A fresh phase 1 runs
// through the renames, the commit and the deletions; Resume is for a journal found later, whose
// steps may be partly done. On an error the journal is not removed, except when a failed rename
// could be fully undone.
int CarryOutSwitch(TSetSwitch& plan, TJournalFile& journal, TSwitchPlace& place, bool resume) {
  if (plan.Phase == 0) {
    // Never armed: what was written for it goes, the older files stay.
    for (const TSwitchStep& s : plan.Steps) {
      if (s.Kind != 'T') continue;
      Step();
      if (int e = place.Delete(s.Folder, s.From)) return e;
    }
    Step();
    return journal.Remove();
  }
  if (plan.Phase == 1) {
    QList<const TSwitchStep*> done;
    for (const TSwitchStep& s : plan.Steps) {
      if (s.Kind != 'R') continue;
      // A new name that exists shows that this step was done before the interruption. That holds
      // because the plan's order frees a name before another file moves to it.
      if (resume && place.Exists(s.Folder, s.To)) {
        if (int e = place.FinishMove(s.Folder, s.From, s.To)) return e;
        continue;
      }
      Step();
      if (int e = place.Rename(s.Folder, s.From, s.To)) {
        // When resuming there is no way back, since earlier renames may date from the interrupted
        // run and are not in done.
        if (resume) return e;
        // Back to the names before the switch, latest first.
        for (qsizetype i = done.size() - 1; i >= 0; --i) {
          Step();
          // If even the way back fails, the journal stays armed and a later run can finish the
          // switch forwards.
          if (place.Rename(done[i]->Folder, done[i]->To, done[i]->From) != 0) return e;
        }
        // What was written for the switch goes with it.
        plan.Phase = 0;
        // Phase 0 deletes the T files and removes the journal. The result is dropped because the
        // caller needs the error that stopped the switch.
        CarryOutSwitch(plan, journal, place, false);
        return e;
      }
      done.append(&s);
    }
    Step();
    // The commit line must be in the journal before the first deletion: from then on the older
    // files may be missing, and a resumed run must go on deleting instead of renaming.
    if (int e = journal.Append(kSwitchCommitted, true)) return e;
    plan.Phase = 2;
  }
  for (const TSwitchStep& s : plan.Steps) {
    if (s.Kind != 'D') continue;
    Step();
    if (int e = place.Delete(s.Folder, s.From)) return e;
  }
  Step();
  // Removed last, so an interruption at an earlier point still leaves a journal to resume from.
  return journal.Remove();
}

int FinishZipSwitches(const QString& dir) {
  QString folder = ExtendedLengthPath(dir);
  while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  // Keeps the first error; the remaining journals are still worked through.
  int result = 0;
  for (const std::shared_ptr<TJournalFile>& journal : TJournalFile::TakeOrphans(folder, kJournalPrefix)) {
    TSetSwitch plan;
    // Emptied as it went: its switch was complete.
    if (journal->Data().isEmpty()) {
      // Remove runs in the initializer in any case; the condition only decides whether its error
      // is kept.
      if (const int e = journal->Remove(); result == 0) result = e;
      continue;
    }
    // Not a journal of ours: left as it is.
    if (!plan.Load(journal->Data())) continue;
    // A wait of 0 means one try for each rename, without pauses.
    TLocalPlace place(folder, 0);
    const int e = CarryOutSwitch(plan, *journal, place, true);
    if (result == 0) result = e;
  }
  return result;
}

int RenameZipArchive(const QString& oldName, const QString& newName, int waitSeconds) {
  QList<QString> from;
  if (int e = ExistingArchiveFiles(oldName, from)) return e;
  const QList<QString> to = ArchiveFiles(newName, int(from.size()) - 1);
  // One rename needs no journal, as there is no state between two files to recover from.
  if (from.size() == 1) {
    int attempts = 0;
    return RenameWithRetries([&] { return RenameFileXL(from[0], to[0]); }, waitSeconds, attempts);
  }
  // A local switch records bare names within one folder, so it cannot describe a move between
  // folders.
  if (FolderOfArchive(oldName) != FolderOfArchive(newName)) {
    // Into another folder: one file after the other, put back on failure.
    int attempts = 0;
    for (qsizetype i = 0; i < from.size(); ++i) {
      const int e = RenameWithRetries([&] { return RenameFileXL(from[i], to[i]); }, waitSeconds, attempts);
      if (e != 0) {
        for (qsizetype j = i - 1; j >= 0; --j) RenameFileXL(to[j], from[j]);
        return e;
      }
    }
    return 0;
  }
  TSetSwitch plan;
  for (qsizetype i = 0; i < from.size(); ++i) plan.Steps.append(RenameStep(from[i], to[i]));
  return RunLocalSwitch(plan, FolderOfArchive(newName), waitSeconds);
}

int ReplaceZipArchive(const QString& oldName, const QString& newName, int waitSeconds) {
  QList<QString> from;
  if (int e = ExistingArchiveFiles(oldName, from)) return e;
  const QString dir = FolderOfArchive(newName);
  // The switch works with bare names in a single folder, so the new archive must already lie
  // beside the one it replaces.
  if (FolderOfArchive(oldName) != dir) return ERROR_NOT_SAME_DEVICE;
  const int newParts = int(from.size()) - 1;
  const QList<QString> to = ArchiveFiles(newName, newParts);
  // The files of the replaced archive: its parts, further ones up to the
  // first missing, its last file; and whatever else holds a new name.
  QList<QString> old;
  int oldParts = 0;
  if (FileExistsXL(to.last(), false)) {
    try {
      // If the count cannot be read it stays 0; existing parts are then still found by name below.
      oldParts = GetZipSegmentCount(to.last());
    } catch (const EExtFileStreamError&) {
    }
  }
  // Returns false for a name already held or not present, which is what ends the search for
  // further parts.
  auto take = [&](const QString& name) {
    if (old.contains(name) || !FileExistsXL(name, false)) return false;
    old.append(name);
    return true;
  };
  for (int i = 0; i < oldParts; ++i) take(GetZipSegmentName(newName, i));
  for (const QString& name : to) take(name);
  // Starts behind the names tried above: with 2 old and 4 new parts it begins at .z05 and stops at
  // the first gap.
  for (int i = std::max(oldParts, newParts); take(GetZipSegmentName(newName, i)); ++i) {
  }
  // Each new file takes over what the file it follows had.
  for (qsizetype i = 0; i < to.size(); ++i)
    if (FileExistsXL(to[i], false))
      if (int e = TakeOverProperties(to[i], from[i])) return e;
  // Only valid if no other old file would be left over; an old .z01 next to the .zip forces the
  // journaled way.
  if (to.size() == 1 && (old.isEmpty() || (old.size() == 1 && old[0] == to[0]))) {
    // One file for one: a single rename replaces it.
    int attempts = 0;
    return RenameWithRetries([&] { return ReplaceFileName(from[0], to[0], 0); }, waitSeconds, attempts);
  }
  // The older files go aside under names of their own, a set of their own.
  QString aside;
  // A candidate is dropped as soon as one of the names it would need is taken; the loop ends at
  // the first one that is wholly free.
  for (int attempt = 0; attempt < 100 && aside.isEmpty(); ++attempt) {
    aside = dir + QStringLiteral("/.vaultkeep-old-") + UniqueNameTag() + QStringLiteral(".zip");
    for (const QString& name : old)
      if (FileExistsXL(ReplaceFileExt(aside, ExtractFileExt(name).mid(1)), false)) aside.clear();
  }
  if (aside.isEmpty()) return ERROR_FILE_EXISTS;
  TSetSwitch plan;
  // The order matters: old files move aside first, which frees their names for the new ones, and
  // are deleted only after the commit. With old b.zip and new a.z01 and a.zip, the steps are b.zip
  // aside, a.z01 to b.z01, a.zip to b.zip, then delete the one set aside.
  for (const QString& name : old) plan.Steps.append(RenameStep(name, ReplaceFileExt(aside, ExtractFileExt(name).mid(1))));
  for (qsizetype i = 0; i < from.size(); ++i) plan.Steps.append(RenameStep(from[i], to[i]));
  for (const QString& name : old)
    plan.Steps.append({'D', QString(), ExtractFileName(ReplaceFileExt(aside, ExtractFileExt(name).mid(1))), QString()});
  return RunLocalSwitch(plan, dir, waitSeconds);
}
