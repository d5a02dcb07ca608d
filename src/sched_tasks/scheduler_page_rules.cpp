/*
 * Finds the scheduled task that belongs to a task file, words the texts shown for it and exports
 * its definition as XML. The link between file and task is the command line: its words that are
 * not options are taken as task files, either to be matched against one file or to be joined into
 * a list. Nothing here keeps state between calls.
 */
#include "sched_tasks/scheduler_page_rules.h"

#include <QRegularExpression>
#include <QStringEncoder>

#include "app/command_line.h"
#include "sched_tasks/sched_connection.h"
#include "sched_tasks/sched_task_kinds.h"
#include "foundation/format.h"
#include "foundation/path_utils.h"
#include "foundation/system_errors.h"
#include "foundation/translation.h"
#include "platform/command_line.h"
#include "platform/replace_file.h"
#include "scheduler/task_service.h"
#include "tools/tool_kinds.h"

QStringList SchedArgumentFiles(const QString& args) {
  QStringList files;
  for (const QString& word : SplitCommandLine(args))
    if (!word.isEmpty() && !IsCmdOption(word)) files << word;
  return files;
}

QString TaskFilesFromArguments(const QString& args, const QString& taskFolder) {
  QStringList items;
  for (const QString& file : SchedArgumentFiles(args)) {
    const QString item = MakeRelativePath(taskFolder, file);
    if (item.isEmpty()) continue;
    // A comma would split the item and a quote would end it, so such names are quoted and inner
    // quotes doubled: a,b becomes "a,b" in the list.
    if (item.contains(u',') || item.contains(u'"'))
      items << u'"' + QString(item).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
    else
      items << item;
  }
  return items.join(u',');
}

int GetSchedIndex(TSchedConnection* connection, const QString& filter, const QString& taskFolder,
                  const QString& taskFile) {
  TWinTaskScheduler* scheduler = connection ? connection->Scheduler() : nullptr;
  // The scheduler is read anew first, so the returned position fits the current folder. A failed
  // reading gives -1, the same as no match.
  if (!scheduler || taskFile.isEmpty() || scheduler->Refresh() != 0) return -1;
  TWinTaskFolder* folder = scheduler->TaskFolder();
  if (!folder) return -1;
  for (int i = 0; i < folder->TaskCount(); ++i) {
    TWinTask& task = folder->Tasks(i)->Definition();
    const int action = task.IndexOfApp(filter);
    if (action < 0) continue;
    // Relative words are resolved against the task folder before an exact comparison, so taskFile
    // must be an absolute path. The first match in folder order wins.
    for (const QString& word : SchedArgumentFiles(task.GetAction(action)->Arguments()))
      if (MakeAbsolutePath(taskFolder, word) == taskFile) return i;
  }
  return -1;
}

QString ScheduleCountText(const QString& name, int count) {
  if (count <= 0) return TryFormat(Tr("%s: No schedule"), {name});
  if (count == 1) return TryFormat(Tr("%s: 1 schedule"), {name});
  // The arguments are picked by index, %1 for the name and %0 for the count, so the text can place
  // them in either order.
  return TryFormat(Tr("%1:s: %0:u schedules"), {count, name});
}

QString ScheduleCaption(int index, bool enabled) {
  QString text = TryFormat(Tr("Schedule %u:"), {index + 1});
  if (!enabled) text += QStringLiteral(" (") + Tr("Disabled") + u')';
  return text;
}

QString SchedTaskListLabel(const QString& list) {
  const QStringList items = TaskItems(list);
  TTaskKind kind = tkRestore;
  // The test for an empty list must stand first, as first() needs an item. That one item decides
  // the label for the whole list.
  if (items.isEmpty() || !ToolKindOfFile(items.first(), kind)) return Tr("Backup task:");
  return kind == tkRestore ? Tr("Restore task:") : kind == tkVerify ? Tr("Verify task:") : Tr("Cleanup task:");
}

QString XmlEncodingName(TXmlEncoding encoding) {
  return encoding == xeUtf16LE ? QStringLiteral("UTF-16 LE") : QStringLiteral("UTF-8");
}

QByteArray EncodeTaskXml(const QString& xml, TXmlEncoding encoding) {
  // Whatever declaration the text had, the file's own encoding is named.
  static const QRegularExpression declaration(QStringLiteral("^\\s*<\\?xml[^>]*\\?>\\s*"));
  QString body = xml;
  // A second declaration after the new one would make the XML malformed.
  body.remove(declaration);
  // The body is appended after arg(), so a %1 within the task's own text is left alone.
  const QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n")
                           .arg(encoding == xeUtf16LE ? QStringLiteral("UTF-16") : QStringLiteral("UTF-8")) +
                       body;
  // ImportTaskFile recognises UTF-16 by the byte-order mark, so an export in that encoding needs
  // it to be read back.
  QStringEncoder encoder(encoding == xeUtf16LE ? QStringConverter::Utf16LE : QStringConverter::Utf8,
                         QStringConverter::Flag::WriteBom);
  return encoder.encode(text);
}

QString ExportTaskXml(const QString& fileName, const QString& xml, TXmlEncoding encoding) {
  const int code = ReplaceFileBytes(fileName, EncodeTaskXml(xml, encoding));
  return code == 0 ? QString() : SystemErrorMessage(code);
}
