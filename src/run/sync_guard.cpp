/*
 * Searches a folder tree for a first real file and decides whether a large deletion may go ahead.
 * HoldsFiles calls itself for each real sub-folder and stops at the first hit, while
 * SyncDeletionAllowed weighs the counts its caller passes in and asks only above the limit.
 */
#include "run/sync_guard.h"

#include "engine/core/prompter.h"
#include "foundation/file_ops.h"
#include "foundation/format.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/translation.h"
#include "run/dest_bookkeeping.h"

bool HoldsFiles(const QString& dir) {
  const QString base = AddTrailingDelimiter(dir);
  bool found = false;
  TSearchRec sr;
  // A folder that cannot be listed gives a code other than 0 here and so counts as holding no
  // file, just like an empty one.
  int code = FindFirstXL(base + QStringLiteral("*.*"), faAnyFile, sr);
  while (code == 0 && !found) {
    if (sr.Name != QLatin1String(".") && sr.Name != QLatin1String("..")) {
      if ((sr.Attr & faDirectory) && !(sr.Attr & faSymLink))
        found = HoldsFiles(base + sr.Name);
      else
        found = !IsSpecialDestFile(true, sr.Name);
    }
    if (!found) code = FindNext(sr);
  }
  FindClose(sr);
  return found;
}

bool SyncDeletionAllowed(Prompter* prompts, int deletes, int files, const QString& dir, QString& text) {
  text.clear();
  // With 10 files, 5 deletions pass without a question (10 > 10 is false), while 6 need an answer
  // (12 > 10).
  if (!LosesMostOf(deletes, files)) return true;
  text = Format(Tr("Synchronization would delete %u of %u files in \"%s\"!"), {deletes, files, dir});
  // Nobody answering keeps the files.
  return prompts && prompts->Confirm(Tr("Synchronize"), text + QStringLiteral("\r\n") + Tr("Synchronize anyway?"), false);
}
