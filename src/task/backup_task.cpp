/*
 * Creates, loads and saves the open backup task and keeps a snapshot of its entry counters.
 * Loading refuses unsuitable files before it touches the task, then resets it, reads the sections
 * in order and applies the folder masks last. Saving picks the entries first, writes the sections
 * into one ini object and stores that at the end. Both report errors through ShowError and record
 * the file name in LoadedTaskName.
 */
#include "task/backup_task.h"

#include <QtGlobal>

#include "engine/core/prompter.h"
#include "foundation/format.h"
#include "foundation/mem_ini_file.h"
#include "foundation/program_identity.h"
#include "foundation/stream.h"
#include "foundation/system_errors.h"
#include "foundation/translation.h"
#include "foundation/unicode_ini_file.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "program/value_texts.h"
#include "program/vk_settings.h"
#include "vk_version.h"

TBackupTask::TBackupTask(const TVkSettings& prefs) : TTaskServices(prefs) { SetTaskDefaults(); }

QString TBackupTask::SizeText(int64_t bytes) const { return SizeToText(false, bytes, Prefs.LogSettings); }

void TBackupTask::ShowError(const QString& text) const {
  if (Prompts)
    Prompts->ShowError(text, 0);
  else
    qWarning("%s", qUtf8Printable(text));
}

// The command-line account goes in after InitTaskSettings has filled Task, so it wins over the
// defaults. LoadedTaskName and EditStatus keep their values.
void TBackupTask::SetTaskDefaults() {
  InitTaskSettings(Task, Prefs);
  if (!CmdAltUser.Username.isEmpty()) {
    Task.Info.UserAccount = CmdAltUser.Username;
    Task.Info.UserPwd = CmdAltUser.Password;
  }
  ClearSourceList();
  MaskExprs.clear();
}

void WriteTaskProgramInfo(TUnicodeIniFile& ini) {
  TFileVersionInfo info;
  ReadProgramVersionInfo(info);
  ini.WriteProgramInfo(QStringLiteral("Program"), QStringLiteral(VK_PROGRAM_NAME));
  ini.WriteProgramInfo(QStringLiteral("Version"), info.Version);
}

bool IsTaskFile(const TMemIniFile& ini) { return ini.SectionExists(QStringLiteral("Global")); }

QString NotATaskFileText(const QString& fileName) {
  return TryFormat(Tr("\"%s\" is not a task file."), {DisplayFileName(fileName)});
}

bool TBackupTask::LoadTaskFile(const QString& fileName, bool wholeTask, TInteraction interaction) {
  LoadError.clear();
  // A quiet run reports LoadError itself, in its log and on standard error.
  auto refuse = [this, interaction](const QString& text) {
    LoadError = text;
    if (interaction != iaQuiet) ShowError(text);
    return false;
  };
  // Tested before FileExists so that a folder gets a message, while a missing file returns false
  // with LoadError empty.
  if (DirectoryExists(fileName)) return refuse(NotATaskFileText(fileName));
  if (!FileExists(fileName)) return false;
  // An optional, because the object is built inside the try block but is needed after it.
  std::optional<TUnicodeIniFile> ini;
  try {
    ini.emplace(TUnicodeIniFile::CreateForRead(fileName));
  } catch (const EStreamError& e) {
    return refuse(QString::fromUtf8(e.what()));
  }
  // Checked before anything of the open task changes.
  if (!IsTaskFile(*ini)) return refuse(NotATaskFileText(fileName));
  UpdateBusy = true;
  LoadedTaskName = fileName;
  // The reset also empties SourceList. An import skips it, so the entries read below join those
  // already there.
  if (wholeTask) SetTaskDefaults();
  if (wholeTask) {
    ReadGlobal(*ini);
    ReadDirFilter(*ini);
  }
  const bool completed = ReadSourceSections(*ini, interaction);
  // Cleared before the result is looked at, so a cancelled load does not leave the task marked
  // busy.
  UpdateBusy = false;
  if (!completed) return false;
  ApplyFolderMasks(fileName);
  if (wholeTask) EditStatus = esSaved;
  return true;
}

bool TBackupTask::SaveTaskFile(const QString& fileName, const std::optional<std::vector<int>>& items) {
  LoadedTaskName = fileName;
  std::vector<int> indexes;
  if (items) {
    // Numbers out of range are dropped and the given order is kept: with four entries, {3, 9, 0}
    // gives 3, 0.
    for (int i : *items)
      if (i >= 0 && size_t(i) < SourceList.size()) indexes.push_back(i);
  } else {
    for (size_t i = 0; i < SourceList.size(); ++i) indexes.push_back(int(i));
  }
  try {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(fileName, true);
    WriteTaskProgramInfo(ini);
    // Asks for the task's own list, not for Indexes: an export whose numbers were all dropped
    // still takes the long form.
    if (SourceList.empty()) {
      WriteShortForm(ini);
    } else {
      WriteGlobal(ini, indexes);
      WriteDirFilter(ini);
      WriteSourceSections(ini, indexes);
    }
    ini.Save();
  } catch (const std::exception& e) {
    ShowError(TryFormat(Tr("Error saving task \"%s\"!"), {DisplayFileName(fileName)}) + QStringLiteral("\r\n") +
              ErrorTextOf(e));
    return false;
  }
  return true;
}

// There is one snapshot per entry, so a second call overwrites the first. ECount and TCount are
// not part of it.
void TBackupTask::SaveEntryCounters() {
  for (auto& e : SourceList) {
    e->SCount = e->ICount;
    e->SBytes = e->IBytes;
    e->SSyncCount = e->SyncCount;
  }
}

void TBackupTask::RestoreEntryCounters() {
  for (auto& e : SourceList) {
    e->ICount = e->SCount;
    e->IBytes = e->SBytes;
    e->SyncCount = e->SSyncCount;
  }
}
