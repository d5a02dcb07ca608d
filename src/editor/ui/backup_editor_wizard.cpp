// The editor's "New": the new-task wizard and the task it describes.
#include <algorithm>

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include "editor/ui/backup_editor.h"
#include "editor/ui/wizard_dialog.h"
#include "engine/net/ftp_connection.h"
#include "foundation/comma_text.h"
#include "foundation/translation.h"
#include "program/slot_services.h"
#include "program/vk_settings.h"
#include "task/backup_task.h"

int TBackupEditor::NewTask(const QString& dir, bool ftp, const TFtpParams& ftpPar) {
  TWizardTask buTa;
  buTa.TargetDir = dir;
  buTa.FtpTarget = ftp;
  buTa.FtpSettings = ftpPar;
  TModalResult result = mrNo;
  if (task_.Prefs.OtherSettings.UseWizard) {
    TWizardServices services;
    services.Prefs = &task_.Prefs;
    services.Prompts = task_.Prompts;
    services.GetFreeAutoTask = [this] { return Slots() ? Slots()->GetFreeAutoTask() : -1; };
    services.SelectSaveName = [this](QString& fileName) {
      fileName = dialogs_.ChooseSaveFile(Tr("Save current task"), StartFolder());
      return !fileName.isEmpty();
    };
    services.EditFtp = [this](TFtpParams& ftpPar) { return dialogs_.EditFtp(ftpPar); };
    result = dialogs_.RunWizard(buTa, services);
  }
  if (result == mrYes) {
    ApplyWizardTask(buTa);
  } else if (result == mrNo) {
    ClearTask();
  }
  return result;
}

void TBackupEditor::ApplyWizardTask(const TWizardTask& buTa) {
  ClearTask();
  TTaskSettings& t = task_.Task;
  t.Dest.BuFtp = buTa.FtpTarget;
  if (buTa.FtpTarget) {
    t.Dest.FtpPar = buTa.FtpSettings;
    edtFtp->setText(GetFtpUrl(t.Dest.FtpPar));
    t.Transfer.TaskBufferSize = task_.Prefs.CopySettings.FTPBufferSize;
  } else {
    t.Dest.Destination = buTa.TargetDir;
    t.Transfer.TaskBufferSize = task_.Prefs.CopySettings.BufferSize;
  }
  t.Dest.DestMode = buTa.TargetMode;
  t.Dest.ZipName = buTa.ZipName;
  TTaskProcessing& p = t.Processing;
  p.Compress = buTa.Options & (boGzComp | boZipComp);
  p.ZipCompress = buTa.Options & boZipComp;
  p.Verify = buTa.Options & boVerify;
  p.Encrypt = buTa.Options & boEncrypt;
  p.KeyMode = ekAuto;
  if (!buTa.EncPwd.isEmpty()) {
    p.FixPwd = true;
    p.CryptPwd = buTa.EncPwd;
  }
  const QStringList dirs = CommaTextToList(buTa.DirList);
  for (const QString& dir : dirs) AddSourceDir(dir, false);
  // The wizard's order, also where an entry that is not available could not
  // become the current one that the next is added after.
  std::stable_sort(task_.SourceList.begin(), task_.SourceList.end(), [&dirs](const auto& a, const auto& b) {
    return dirs.indexOf(a->VPath) < dirs.indexOf(b->VPath);
  });
  FillSourceItems();
  // What the editor's rules make of the layout goes into the file as it is shown.
  ShowDestMode();
  UpdateTaskControls();
  ShowDestination();
  if (!session_.SaveNew(buTa.NewTaskName)) {
    // The writer said why; the task stays open, unsaved, and binds no slot.
    SetEditStatus(esChanged);
    return;
  }
  TSlotServices* autoSlots = Slots();
  if (buTa.AutoNr >= 0 && autoSlots) {
    TNewTaskSlot slot;
    slot.AutoNr = buTa.AutoNr;
    slot.NewTaskName = task_.ActTaskName;
    slot.AutoMode = buTa.AutoMode;
    slot.AutoTime = buTa.AutoTime;
    slot.AutoDays = buTa.AutoDays;
    slot.Resume = buTa.Resume;
    autoSlots->SetAutoTask(slot);
  }
  ShowBackupMode();
  UpdateTaskControls();
  ShowDestination();
  SetEditStatus(esNew);
}
