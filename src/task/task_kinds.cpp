/*
 * Answers what belongs to a kind of task file, and which kind a file name or log belongs to, from
 * one constant table. The lookups share no changing state, and the searches go through kTaskKinds
 * and index the table by kind.
 */
#include "task/task_kinds.h"

#include "foundation/path_utils.h"
#include "foundation/translation.h"

namespace {

// The rows must stand in the order of TTaskKind, restore 0 to backup 3, because the kind is the
// index. kTaskKinds has another order, so a loop position is no index here.
const TTaskKindInfo kKinds[] = {
    {"rsj", "Restore", N_("Restore task"), N_("Restore tasks"), "restore", "RIC", u'R', "vk-restore.html", lkRestore,
     "R-", N_("Settings for Restore log")},
    {"vfj", "Verify", N_("Verify task"), N_("Verify tasks"), "verify", "VIC", u'V', "vk-verify.html", lkVerify, "V-",
     N_("Settings for Verify log")},
    {"cuj", "Cleanup", N_("Cleanup task"), N_("Cleanup tasks"), "clean", "CIC", u'C', "vk-clean.html", lkCleanup, "C-",
     N_("Settings for Cleanup log")},
    {"buj", "Backup", N_("Backup task"), N_("Backup tasks"), "force", "BIC", u'B', "vk-task.html", lkBackup, "",
     N_("Settings for Backup log")},
};

}  // namespace

const TTaskKindInfo& TaskKindInfo(TTaskKind kind) { return kKinds[kind <= tkBackup ? kind : tkBackup]; }

QString TaskFileExt(TTaskKind kind) { return QLatin1Char('.') + QLatin1String(TaskKindInfo(kind).Extension); }

bool TaskKindOfFile(const QString& fileName, TTaskKind& kind) {
  const QString ext = GetExtNoDot(fileName);
  for (TTaskKind k : kTaskKinds) {
    if (ext.compare(QLatin1String(kKinds[k].Extension), Qt::CaseInsensitive) == 0) {
      kind = k;
      return true;
    }
  }
  return false;
}

bool ToolKindOfFile(const QString& fileName, TTaskKind& kind) {
  TTaskKind found;
  // Kind is left unchanged on false, and found is read only after a successful lookup.
  if (!TaskKindOfFile(fileName, found) || found == tkBackup) return false;
  kind = found;
  return true;
}

TTaskKind TaskKindOfLog(TLogKind kind) {
  for (TTaskKind k : kTaskKinds)
    if (kKinds[k].LogKind == kind) return k;
  return tkBackup;  // lkFtpBackup
}
