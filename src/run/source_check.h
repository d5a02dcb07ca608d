#pragma once
// Whether a source folder can be reached before it is backed up, with the
// drive and path the destination layout needs; and the checks of the
// destination that go with it. An unmounted mount point or an absent medium
// is "not available", never an empty folder. Main thread: prompts are modal.
#include <QString>
#include <memory>
#include <vector>

#include "task/backup_task.h"
#include "task/dest_overlap.h"

class Prompter;
class TDestFiles;
class TExtensionList;
struct TTaskSettings;

struct TSourceLocation {
  QString FullDir;  // the folder to read, with a trailing "/"
  QString Drive;    // "/", "//server/share", the volume's mount point + "/", or its label (layouts 0 and 6)
  QString RelPath;  // FullDir below Drive, with a trailing "/"; empty for the drive itself
};

// Dir is an entry's folder, VolName the label stored with it. Returns 0
// (reachable), kSourceNotAvailable, kSourceCancelled (the prompt was closed),
// kSourceSkipped, or the Windows code of a failed share connection. A
// labelled source whose volume is mounted elsewhere now is read there. Asks
// Prompts (Skip or Retry) for a missing volume and for the logon of a share,
// unless Prompts is nullptr or the task's SkipUnavailDir is on; a prompter
// that cannot ask leaves the volume not available.
int CheckSourceDir(const TTaskSettings& task, const QString& dir, const QString& volName, TSourceLocation& loc,
                   Prompter* prompts);

// The Drive and RelPath an entry's folder Dir (labelled VolName) takes, from
// the stored path alone: no volume is looked up and no share reached. A
// labelled volume counts as mounted where it was when Dir was stored.
TSourceLocation StoredSourceLocation(const TTaskSettings& task, const QString& dir, const QString& volName);

// True when no entry before Index (clamped to the last) has a folder that is
// FullDir, lies in it or holds it: emptying FullDir's destination would
// destroy what those entries wrote.
bool EntryDestClearable(const std::vector<std::unique_ptr<TExtensionList>>& sources, const QString& fullDir,
                        int index);

// The write test of a local destination before a run: the folder the first
// entry (SourcePath) goes into by the task's layout is created when missing,
// a test file written and deleted, and what was created removed again. On
// failure the last Windows error tells why.
bool CheckDestWriteAccess(const TTaskSettings& task, const QString& destBase, const QString& sourcePath,
                          const TDestFiles* names = nullptr);
// The folder that test uses: the source's folder names as Names stores them
// (as they are without Names).
QString FirstEntryDestDir(const TTaskSettings& task, const QString& destBase, const QString& sourcePath,
                          const TDestFiles* names = nullptr);
