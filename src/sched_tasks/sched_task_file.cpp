#include "sched_tasks/sched_task_file.h"

#include "foundation/path_utils.h"
#include "program/program_folders.h"
#include "task/task_kinds.h"

namespace {
// The raw text of the item holding position Caret: quotes keep commas in the item.
QString RawItemAt(const QString& list, int caret) {
  qsizetype start = 0;
  bool quoted = false;
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (list[i] == u'"') quoted = !quoted;
    if (list[i] != u',' || quoted) continue;
    if (caret <= i) return list.mid(start, i - start);
    start = i + 1;
  }
  return list.mid(start);
}
}  // namespace

TSchedTaskFile SchedTaskFileAt(const QString& list, int caret) {
  TSchedTaskFile file;
  QString item = RawItemAt(list, caret).trimmed();
  // A quoted item: the quotes go, doubled inner quotes become one.
  if (item.startsWith(u'"')) item = item.mid(1, item.endsWith(u'"') && item.size() > 1 ? item.size() - 2 : -1).replace(QStringLiteral("\"\""), QStringLiteral("\""));
  if (item.isEmpty()) return file;
  TTaskKind kind;
  if (ToolKindOfFile(item, kind)) {
    file.Kind = kind;
    ExpandTaskPath(item, ExtractFileExt(item), file.Path);
    return file;
  }
  file.Kind = tkBackup;
  file.ShowLog = GetExtNoDot(item).isEmpty() || (TaskKindOfFile(item, kind) && kind == tkBackup);
  ExpandTaskPath(item, TaskFileExt(tkBackup), file.Path);
  return file;
}
