#pragma once
// Creating folders, renaming files and setting attributes at a destination,
// each retried a bounded number of times against files that a scanner or the
// network holds briefly, and each logging its outcome. Main thread only; the
// pauses go through RunHost::sleepMs and process no events.
#include <QString>

#include "foundation/string_utils.h"
#include "run/file_system_kind.h"

class TRunLog;

// The permission bits of the destination folder of the source folder Dir:
// its own, always open to their owner, and closed to everyone else unless
// EveryoneMayPass (everyone may reach Dir, EveryoneMayPass of posix_file.h).
unsigned DestFolderMode(const QString& dir, bool everyoneMayPass);

// The error that the destination does not take the name Name of Rel (the
// write test's folder when Rel is empty), with the task's way out.
QString RefusedNameText(const QString& rel, const QString& name);

class TDestFiles {
 public:
  // Log must outlive this object.
  explicit TDestFiles(TRunLog& log) : log_(log) {}

  int MaxWaitTime = 2;           // seconds; the pause between attempts is a fifth of it
  TTextChange FnMode = tcNone;   // case of the source's names at the destination
  bool ReplaceChars = false;     // replace what TargetType refuses in names by ReplChar
  QChar ReplChar = QLatin1Char('~');
  TFileSystem TargetType = fsNotAvail;

  // The name a source file or folder Name takes at the destination: its case
  // changed by FnMode, then, with ReplaceChars, the characters the
  // destination's file system refuses replaced.
  QString DestName(const QString& name) const;
  // A path of source names ("a/b/c", no leading "/") converted name by name.
  QString DestPath(const QString& subPath) const;
  // Whether DestName changes any name at all.
  bool ChangesNames() const { return FnMode != tcNone || ReplaceChars; }
  // The first name of the destination path Path ("a/b" or one name) that
  // FAT or exFAT refuses (control characters and \ : * ? " < > |); empty
  // when the destination takes every name.
  QString RefusedName(const QString& path) const;

  // Makes sure Dir exists, creating missing parents with the names given:
  // Dir with the permission bits Mode, its parents with ParentMode (both
  // before the umask). GMsg is the group of an error entry. True when Dir
  // exists afterwards.
  bool ForceDestDir(const QString& dir, const QString& gMsg, bool isSubDir, unsigned mode = 0777,
                    unsigned parentMode = 0777);
  bool ForceDestSubDir(const QString& dir, bool isSubDir) { return ForceDestDir(dir, QStringLiteral("B"), isSubDir); }
  // Renames OldName to NewName (never replacing it) and, unless Attr is -1,
  // sets NewName's attributes. Dir is the base of the names in the success
  // line, Mode the level of an error entry. 0 success; > 0 the Windows code of
  // the failed rename; < 0 the negated code of the attributes after a
  // successful rename. ErrMsg gets the system error and the attempts, or empty.
  int RenameWithRetry(const QString& dir, const QString& oldName, const QString& newName, QString& errMsg, int mode,
                      int attr);
  // Sets the attributes of a file or folder (links are not followed). Unless
  // Force, a missing path gives 2 and unchanged attributes (mask 0x31A7) give
  // 0 without a log line. Otherwise a Windows code; "access denied" is not retried.
  int SetAttributesLogged(const QString& path, int attr, bool force, const QString& gMsg);
  // The same, not forced, for a path whose attributes the caller has just
  // read (Current): no status call of its own.
  int SetKnownAttributesLogged(const QString& path, int attr, int current, const QString& gMsg);

 private:
  void Pause() const;
  int ApplyAttributesLogged(const QString& path, int attr, bool force, const QString& gMsg);

  TRunLog& log_;
};
