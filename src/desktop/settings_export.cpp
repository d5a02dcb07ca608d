#include "desktop/settings_export.h"

#include <QSet>
#include <QStringList>

#include "engine/archive/zip_read.h"
#include "engine/archive/zip_write.h"
#include "engine/core/prompter.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/stream.h"
#include "foundation/translation.h"
#include "platform/path_at.h"
#include "task/task_kinds.h"

namespace {

QString ZipErrorText(const EZipError& e) {
  return e.SysErrorMsg.isEmpty() ? QString::fromUtf8(e.what()) : e.SysErrorMsg;
}

// The task files an export takes, mask by mask: every task kind's and ".gwj".
QString TaskFileMasks() {
  QStringList masks;
  for (TTaskKind kind : {tkBackup, tkRestore, tkVerify, tkCleanup}) masks << u'*' + TaskFileExt(kind);
  masks << QStringLiteral("*.gwj");
  return masks.join(u';');
}

// The file name an archive entry may take in the task folder: a task file's
// name (one of TaskFileMasks); empty when none. The reader gives a DOS
// host's backslash as "/": one left belongs to the name (as an export writes
// it), except one right after a leading "Tasks".
QString TaskEntryName(const QString& entry) {
  const qsizetype cut = entry.lastIndexOf(u'/');
  const QString kDir = QStringLiteral("Tasks\\");
  const QString name = cut >= 0 ? entry.mid(cut + 1)
                       : entry.startsWith(kDir, Qt::CaseInsensitive) ? entry.mid(kDir.size())
                                                                      : entry;
  if (name.isEmpty() || name == u"." || name == u"..") return QString();
  for (const QString& mask : TaskFileMasks().split(u';'))
    if (MatchesMask(name, mask)) return name;
  return QString();
}

}  // namespace

int ExportToZip(const QString& zipName, const QString& iniName, const QString& taskFolder, Prompter& prompts) {
  int count = 0;
  QStringList errors;
  try {
    // Below the task folder no link is followed: a planted one is reported, its target not packed.
    TConfinedTree confined;
    confined.Open(taskFolder);
    TZipWrite zip(zipName, ExtractFilePath(iniName), QByteArray());
    try {
      zip.AddFile(iniName, ExtractFileName(iniName), true);
      zip.AddFiles(taskFolder, TaskFileMasks(), QStringLiteral("Tasks"), count, &errors);
      zip.WriteDirectory();
    } catch (const EZipError&) {
      // The archive is not complete: no part of it stays, an older one is kept.
      try {
        zip.DeleteZipFile();
      } catch (const EZipError&) {
      }
      throw;
    }
  } catch (const EZipError& e) {
    prompts.ShowError(Tr("Error writing to zip archive") + QStringLiteral(": ") + ZipErrorText(e), 0);
    return -1;
  }
  const QString done = Tr("%1 tasks successfully exported to \"%2\"").arg(count).arg(zipName);
  if (!errors.isEmpty())
    prompts.ShowText(Tr("Export program preferences and task files"),
                     Tr("These tasks could not be exported:") + u'\n' + errors.join(u'\n') + u'\n' + done, 0);
  else if (count > 0)
    prompts.ShowText(Tr("Export program preferences and task files"), done, 0);
  else
    prompts.ShowError(Tr("No tasks found in \"%1\"!").arg(taskFolder), 0);
  return count;
}

int ImportFromZip(const QString& zipName, bool withPrefs, const QString& iniName, QString& taskFolder,
                  const std::function<QString()>& reload, Prompter& prompts) {
  int count = 0;
  bool prefsMissing = false;
  try {
    TZipRead zip(zipName, QByteArray());
    zip.ReadDirectory();
    const TZipEntryList& entries = zip.Directory();
    if (withPrefs) {
      if (entries.Count() == 0 || ExtractFileExt(entries.Name(0)).compare(QLatin1String(".ini"), Qt::CaseInsensitive)) {
        prefsMissing = true;
        prompts.ShowError(Tr("Program preferences not found - Import canceled!"), 0);
      } else {
        // A first start has no configuration folder yet.
        ForceDirectoriesXL(ExtractFileDir(iniName));
        zip.ExtractToFile(0, iniName, false);
        if (reload) taskFolder = reload();
        ForceDirectoriesXL(taskFolder);
      }
    }
    // A name given twice is one task: the first entry of it is taken.
    QSet<QString> taken;
    for (int i = 1; !prefsMissing && i < entries.Count(); ++i) {
      if (!entries.Name(i).startsWith(QLatin1String("Tasks"), Qt::CaseInsensitive)) continue;
      const QString name = TaskEntryName(entries.Name(i));
      if (name.isEmpty() || taken.contains(name)) continue;
      zip.ExtractToFile(i, AddTrailingDelimiter(taskFolder) + name, false);
      taken.insert(name);
      ++count;
    }
  } catch (const EZipError& e) {
    prompts.ShowError(Tr("Error reading from zip archive: %1").arg(ZipErrorText(e)), 0);
  }
  if (count == 0)
    prompts.ShowError(Tr("No tasks imported from \"%1\"!").arg(zipName), 0);
  else
    prompts.ShowText(Tr("Import program preferences and task files"),
                     Tr("%1 tasks successfully imported from \"%2\" to \"%3\"").arg(count).arg(zipName, taskFolder),
                     0);
  return prefsMissing ? -1 : count;
}
