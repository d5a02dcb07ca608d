#pragma once
// A zip archive split into parts: X.z01, X.z02, ... and the last file X.zip,
// which keeps the archive's name. Part k (extension "z" + k) is disk k-1.
// Names are taken as they are; the long-path wrappers do the file calls.
#include <QList>
#include <QString>
#include <cstdint>

// The number of numbered parts from the closing records of the last file: 0
// without an end record. Raises EExtFileStreamError when it cannot be opened.
int GetZipSegmentCount(const QString& zipName);
// The name of part Index (0-based): the extension becomes "z01", "z02", ...
QString GetZipSegmentName(const QString& zipName, int index);
// The numbered parts (0-based) of the Count an archive has that are missing.
QList<int> MissingZipSegments(const QString& zipName, int count);
// The sizes of all parts and the last file; 0 when the last file is missing.
int64_t GetZipArchiveSize(const QString& zipName);

// Each returns a Windows code (0 = success) and stops at the first failing
// file: files already handled stay deleted, copied or renamed.
// Deletes the parts in order, then the last file; Count < 0 reads the count.
// 0 when the last file does not exist.
int DeleteZipArchive(const QString& zipName, int count);
// Copies every part and the last file to the same names of DestName, with
// their attributes; 2 when the source does not exist.
int CopyZipArchive(const QString& sourceName, const QString& destName);
// Moves every part and the last file to NewName's names. Never replaces an
// existing file. A rename that fails is undone for the files already moved,
// so the archive keeps all its old names or gets all new ones; a run killed
// on the way leaves a journal that FinishZipSwitches completes. With
// WaitSeconds > 0 a failed rename is retried after WaitSeconds * 40 ms, up to
// 26 attempts for the whole archive. 2 when OldName does not exist.
int RenameZipArchive(const QString& oldName, const QString& newName, int waitSeconds);
// Puts the archive OldName in place of the archive NewName as a whole set:
// every file of the replaced archive (its parts, further parts up to the
// first missing one, its last file) and every file in the way of a new name
// first goes aside, then OldName's files take the new names (each taking the
// mode, owner, ACL and attributes of the file it follows), then the files
// set aside are deleted. No name ever mixes parts of two archives. A failed
// rename puts everything back; a run killed on the way leaves a journal that
// FinishZipSwitches completes. Retries as RenameZipArchive. 2 when OldName
// does not exist.
int ReplaceZipArchive(const QString& oldName, const QString& newName, int waitSeconds);
// Completes the switches of archives in Dir that killed runs left half done
// (see TSetSwitch). A Windows code: 0, or the first failure (its journal stays).
int FinishZipSwitches(const QString& dir);

class TJournalFile;

// A change of one set of files for another, step by step, as a journal
// records it. 'T' steps name files written before the change is armed (an
// unarmed change is undone by deleting them); 'R' steps rename From to To,
// in order; 'D' steps delete From once every rename is done. A target name
// is free when its rename starts, so a rename is done exactly when its
// target exists.
struct TSwitchStep {
  char Kind = 'R';
  QString Folder;  // where From and To lie; empty: the place's own folder
  QString From, To;
};

struct TSetSwitch {
  QList<TSwitchStep> Steps;
  int Phase = 0;  // 0 writing the 'T' files, 1 armed, 2 renamed (committed)
  // The journal's text; the phases are marked by lines appended to it.
  QByteArray Save() const;
  // The step lines alone, to be added to a journal.
  QByteArray SaveSteps() const;
  // False for a text that is not such a journal. Names are single names.
  bool Load(const QByteArray& text);
};
// The line that arms a journal.
inline constexpr char kSwitchArmed[] = "A\n";

// What a switch does to the files of one place (a local folder, a server).
class TSwitchPlace {
 public:
  virtual ~TSwitchPlace() = default;
  virtual bool Exists(const QString& folder, const QString& name) = 0;
  // Never replaces an existing file.
  virtual int Rename(const QString& folder, const QString& from, const QString& to) = 0;
  // 0 also when the file is missing.
  virtual int Delete(const QString& folder, const QString& name) = 0;
  // A rename a cut stopped half way, the file under both names (a move by
  // link and unlink leaves it so): the old name goes. 0 also when there was none.
  virtual int FinishMove(const QString& folder, const QString& from, const QString& to) { return 0; }
};

// Carries Plan out from its phase to its end and removes Journal. Resume (the
// journal of a killed run) skips the renames that are done, ending one a cut
// stopped half way; a fresh switch
// whose rename fails puts back what it moved and removes the journal. A
// Windows code; after a failure that cannot be put right the journal stays.
int CarryOutSwitch(TSetSwitch& plan, TJournalFile& journal, TSwitchPlace& place, bool resume);

// Called before every step of a switch; tests stop the process there.
extern void (*SwitchStepHook)();
