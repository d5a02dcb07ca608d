// The task editor's file processing (compression, encryption and the fixed
// password), the source deletion, the comparison settings, synchronisation
// and the task's mail, external programs and network account.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "editor/ui/account_dialog.h"
#include "editor/ui/backup_editor.h"
#include "editor/ui/editor_controls.h"
#include "editor/ui/confirm_delete_dialog.h"
#include "engine/core/prompter.h"
#include "foundation/comma_text.h"
#include "foundation/translation.h"
#include "program/vk_settings.h"
#include "run/file_system_kind.h"
#include "task/backup_task.h"
#include "widgets/form_placement.h"
#include "widgets/history_combo.h"

namespace {

// A one-line label that shows as much of its text as fits, ending in "…";
// its text stays whole.
class TElidedLabel : public QLabel {
 public:
  using QLabel::QLabel;
  // The width comes from the minimum width and not from the text, so a long list cannot widen the
  // form; only the height is QLabel's own.
  QSize sizeHint() const override { return {minimumWidth(), QLabel::sizeHint().height()}; }
  // QLabel would ask for room for its whole text here, and the layout could then never shrink the
  // label far enough to need the ellipsis.
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  // Replaces QLabel's painting altogether, so the frame has to be drawn here too. The text is
  // shortened only for drawing, to the width left after 2 pixels on either side; text() still
  // returns all of it.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    drawFrame(&painter);
    const QRect room = contentsRect().adjusted(2, 0, -2, 0);
    style()->drawItemText(&painter, room, int(alignment()), palette(), isEnabled(),
                          fontMetrics().elidedText(text(), Qt::ElideRight, room.width()), foregroundRole());
  }
};


// What unticking a program clears of its wait word.
constexpr int kProgramBits = kProgActive | kProgIgnoreTimeout | kProgAsAdmin;

}  // namespace

// Only creates and arranges the controls. ConnectProcessControls attaches the handlers and must
// run later, and ApplyProcessingStates sets ticks, visibility and enabled states from the task.
QWidget* TBackupEditor::BuildProcessGroup(QWidget* page) {
  gbProcess = Named(new QGroupBox(N_("File processing"), page), "gbProcess");
  auto* l = new QGridLayout(gbProcess);
  cbCompress = Named(new QCheckBox(N_("Compress files"), gbProcess), "cbCompress");
  cbZipCompress = Named(new QCheckBox(N_("as zip"), gbProcess), "cbZipCompress");
  auto* compress = new QHBoxLayout;
  compress->addWidget(cbCompress);
  compress->addWidget(cbZipCompress);
  compress->addStretch(1);
  l->addLayout(compress, 0, 0, 1, 2);
  laNoComp = Named(new QLabel(N_("No compression for these types:"), gbProcess), "laNoComp");
  NoCompList = Named(new TElidedLabel(gbProcess), "NoCompList");
  NoCompList->setProperty("vkNoTranslate", true);
  NoCompList->setTextFormat(Qt::PlainText);
  NoCompList->setFrameShape(QFrame::StyledPanel);
  // Also serves as the preferred width, since TElidedLabel::sizeHint returns it. The stretch
  // factor in the row below lets the label take whatever more there is.
  NoCompList->setMinimumWidth(120);
  TypBtn = Named(new QPushButton(QStringLiteral("…"), gbProcess), "TypBtn");
  TypBtn->setProperty("vkNoTranslate", true);
  TypBtn->setToolTip(N_("Select file types not to be compressed"));
  l->addWidget(laNoComp, 1, 0, 1, 2);
  auto* types = new QHBoxLayout;
  types->addWidget(NoCompList, 1);
  types->addWidget(TypBtn);
  l->addLayout(types, 2, 0, 1, 2);

  cbEncrypt = Named(new QCheckBox(N_("Encrypt files"), gbProcess), "cbEncrypt");
  cbEncNames = Named(new QCheckBox(N_("Encrypt filenames"), gbProcess), "cbEncNames");
  auto* encrypt = new QHBoxLayout;
  encrypt->addWidget(cbEncrypt);
  encrypt->addWidget(cbEncNames);
  encrypt->addStretch(1);
  l->addLayout(encrypt, 3, 0, 1, 2);
  pnZipEnc = Named(new QGroupBox(N_("AES encryption key length"), gbProcess), "pnZipEnc");
  auto* keys = new QHBoxLayout(pnZipEnc);
  rbEnc128 = Named(new QRadioButton(N_("128 bit"), pnZipEnc), "rbEnc128");
  rbEnc256 = Named(new QRadioButton(N_("256 bit"), pnZipEnc), "rbEnc256");
  rbEncAuto = Named(new QRadioButton(N_("Automatic"), pnZipEnc), "rbEncAuto");
  // Sharing pnZipEnc as parent makes the three buttons exclusive, so checking one clears the
  // others without a button group.
  for (QRadioButton* b : {rbEnc128, rbEnc256, rbEncAuto}) keys->addWidget(b);
  rbEncAuto->setChecked(true);
  l->addWidget(pnZipEnc, 4, 0, 1, 2);
  pnCrypt = Named(new QWidget(gbProcess), "pnCrypt");
  auto* crypt = new QHBoxLayout(pnCrypt);
  crypt->setContentsMargins(0, 0, 0, 0);
  cbFixPwd = Named(new QCheckBox(N_("Use fixed password"), pnCrypt), "cbFixPwd");
  btnCryptPassword = Named(new QPushButton(N_("Password"), pnCrypt), "btnCryptPassword");
  btnCryptPassword->setToolTip(N_("Enter fixed password for this task"));
  crypt->addWidget(cbFixPwd);
  crypt->addWidget(btnCryptPassword);
  crypt->addStretch(1);
  l->addWidget(pnCrypt, 5, 0, 1, 2);
  btnCompare = Named(new QPushButton(N_("Comparison settings"), gbProcess), "btnCompare");
  l->addWidget(btnCompare, 6, 0);
  l->setColumnStretch(1, 1);
  return gbProcess;
}

QWidget* TBackupEditor::BuildTaskOptions(QWidget* page) {
  auto* panel = Named(new QWidget(page), "paTaskOptions");
  auto* l = new QHBoxLayout(panel);
  l->setContentsMargins(0, 0, 0, 0);
  auto* mail = Named(new QGroupBox(N_("Mail"), panel), "gbMail");
  auto* m = new QHBoxLayout(mail);
  cbMail = Named(new QCheckBox(N_("Send mail after backup"), mail), "cbMail");
  MailBtn = Named(new QPushButton(N_("Edit"), mail), "MailBtn");
  m->addWidget(cbMail);
  m->addWidget(MailBtn);
  auto* progs = Named(new QGroupBox(N_("External programs"), panel), "gbPrograms");
  auto* p = new QGridLayout(progs);
  cbPreC = Named(new QCheckBox(N_("Before backup"), progs), "cbPreC");
  cbPostC = Named(new QCheckBox(N_("After backup"), progs), "cbPostC");
  ExtBtn = Named(new QPushButton(N_("Settings"), progs), "ExtBtn");
  p->addWidget(cbPreC, 0, 0);
  p->addWidget(cbPostC, 1, 0);
  p->addWidget(ExtBtn, 0, 1);
  btnAccount = Named(new QPushButton(N_("Network account"), panel), "btnAccount");
  btnAccount->setToolTip(N_("Connect to network resource using different credentials"));
  l->addWidget(mail);
  l->addWidget(progs);
  l->addStretch(1);
  return panel;
}

// Needs the controls of BuildProcessGroup and BuildTaskOptions, and must run once, as a second
// call would add another delete box and double every connection. The boxes use clicked, which
// setChecked does not emit, so setting a tick from code does not run its handler.
void TBackupEditor::ConnectProcessControls() {
  // Made after the window was translated: in the language of the window.
  cbSourceDelete = Named(new QCheckBox(Tr("Delete source files after backup"), gbOther), "cbSourceDelete");
  cbSourceDelete->setToolTip(Tr("Backed-up files will be moved to the trash after successful backup"));
  // The item count serves as the row number: with 4 items in rows 0 to 3 the box lands in row 4.
  // The cast requires gbOther to have a grid layout.
  static_cast<QGridLayout*>(gbOther->layout())->addWidget(cbSourceDelete, gbOther->layout()->count(), 0);

  // The handlers keep this reference after the method has returned, so task_.Task must stay the
  // same object while they are connected. Assigning new contents to it is fine.
  TTaskSettings& t = task_.Task;
  connect(cbCompress, &QCheckBox::clicked, this, [this, &t](bool on) {
    SetCompression(t, on);
    UpdateTaskControls();
    SetChanged();
  });
  connect(cbZipCompress, &QCheckBox::clicked, this, [this, &t](bool on) {
    t.Processing.ZipCompress = on;
    // The choice is stored even during an update; only the follow-up in ApplyDestMode is held
    // back.
    if (UpdateBusy) return;
    ApplyDestMode();
  });
  connect(TypBtn, &QPushButton::clicked, this, [this, &t] {
    // The dialog edits a copy, so cancelling leaves the task's list alone.
    QStringList types = t.Processing.AktNoComp;
    if (!dialogs_.EditNoCompTypes(types)) return;
    t.Processing.AktNoComp = NoCompressTypes(types);
    ShowProcessing();
    SetChanged();
  });
  connect(cbEncrypt, &QCheckBox::clicked, this, [this] { cbEncryptClick(); });
  const std::pair<QRadioButton*, TEncKeyMode> keys[] = {{rbEnc128, ek128}, {rbEnc256, ek256}, {rbEncAuto, ekAuto}};
  for (const auto& [button, mode] : keys)
    connect(button, &QRadioButton::clicked, this, [this, &t, mode] {
      t.Processing.KeyMode = mode;
      SetChanged();
    });
  connect(cbEncNames, &QCheckBox::clicked, this, [this, &t](bool on) {
    t.Processing.EncNames = on;
    SetChanged();
  });
  connect(btnCryptPassword, &QPushButton::clicked, this, [this] { btnCryptPasswordClick(); });
  connect(cbFixPwd, &QCheckBox::clicked, this, [this] { cbFixPwdClick(); });
  connect(cbSourceDelete, &QCheckBox::clicked, this, [this] { cbSourceDeleteClick(); });
  connect(btnCompare, &QPushButton::clicked, this, [this] { DstBtnClick(); });
  // The activated signal reports choices by the user only, but also when the same item is picked
  // again, so the handler has to cope with an unchanged index.
  connect(cbSync, &QComboBox::activated, this, [this](int index) { cbSyncCloseUp(index); });
  connect(cbMail, &QCheckBox::clicked, this, [this] { cbMailClick(); });
  connect(MailBtn, &QPushButton::clicked, this, [this, &t] {
    if (!cbMail->isChecked()) {
      // The click ticks the box and runs cbMailClick, which opens the mail dialog itself.
      // Returning afterwards keeps it from opening a second time.
      cbMail->click();
      return;
    }
    if (dialogs_.EditMail(t.Report.MailData, t.Report.MailMode)) {
      // The dialog may hand back mmNone, so the tick follows the mode and not the fact that the
      // dialog was accepted.
      Check(cbMail, t.Report.MailMode != mmNone);
      SetChanged();
    }
  });
  connect(cbPreC, &QCheckBox::clicked, this, [this] { cbProgramClick(true); });
  connect(cbPostC, &QCheckBox::clicked, this, [this] { cbProgramClick(false); });
  connect(ExtBtn, &QPushButton::clicked, this, [this, &t] {
    TTaskPrograms& p = t.Programs;
    if (dialogs_.EditPrograms(p.BuPreCmd, p.BuPostCmd, p.CmdEnc)) {
      ShowPrograms();
      SetChanged();
    }
  });
  connect(btnAccount, &QPushButton::clicked, this, [this, &t] {
    QString user = t.Info.UserAccount, pwd = t.Info.UserPwd;
    if (!EditUserAccount(Tr("Data backup"), Tr("User account for connection to") + QStringLiteral("\n") + BuZiel->currentText(),
                         user, pwd, false, false, 0))
      return;
    t.Info.UserAccount = user;
    t.Info.UserPwd = pwd;
    SetChanged();
  });
}

// Handlers call this once the task holds the new value. While UpdateBusy is set, neither the
// destination display nor the edit status is touched.
void TBackupEditor::SetChanged() {
  if (UpdateBusy) return;
  ShowDestination();
  SetEditStatus(esChanged);
}

// Without a prompter the answer is no, so whatever needs consent is then not done; encryption with
// a stored password, for example, stays on.
bool TBackupEditor::AskAt(const QString& question) {
  return task_.Prompts && task_.Prompts->Confirm(windowTitle(), question, false);
}

// The leading :: is needed, because the member hides the free function of the same name.
int TBackupEditor::GetKeyMode(const QString& actPwd) const { return ::GetKeyMode(task_.Task.Processing.KeyMode, actPwd); }

void TBackupEditor::ShowProcessing() {
  const TTaskSettings& t = task_.Task;
  // The earlier flag is kept and put back at the end, so a call made while controls are already
  // being shown does not end that state early.
  const bool busy = showingControls_;
  showingControls_ = true;
  const TTaskProcessing& p = t.Processing;
  // Any mode other than ek128 and ek256 shows as automatic.
  Check(p.KeyMode == ek128 ? rbEnc128 : p.KeyMode == ek256 ? rbEnc256 : rbEncAuto, true);
  NoCompList->setText(ListToCommaText(p.AktNoComp));
  NoCompList->setToolTip(p.AktNoComp.join(QLatin1Char('\n')));
  Check(cbMail, t.Report.MailMode != mmNone);
  showingControls_ = busy;
  ShowPrograms();
  UpdateProcessingControls();
}

void TBackupEditor::UpdateProcessingControls() {
  // The processing states come with the task controls' rules.
  UpdateTaskControls();
}

// Ticks come from the task, enabled and visible states from the rules in c. A click handler must
// therefore write its value to the task before the controls are refreshed, or the old tick
// returns.
void TBackupEditor::ApplyProcessingStates(const TTaskControls& c) {
  const TTaskSettings& t = task_.Task;
  const TTaskProcessing& p = t.Processing;
  const TProcessingControls& s = c.Processing;
  Check(cbCompress, p.Compress);
  cbCompress->setEnabled(s.CompressEnabled);
  Check(cbZipCompress, p.ZipCompress);
  cbZipCompress->setVisible(s.ZipCompressVisible);
  for (QWidget* w : {static_cast<QWidget*>(laNoComp), static_cast<QWidget*>(NoCompList), static_cast<QWidget*>(TypBtn)})
    w->setVisible(s.NoCompVisible);
  Check(cbEncrypt, p.Encrypt);
  cbEncrypt->setEnabled(c.CryptEnabled);
  pnZipEnc->setVisible(s.KeyLengthVisible);
  Check(cbEncNames, p.EncNames);
  cbEncNames->setEnabled(s.EncNamesEnabled);
  Check(cbFixPwd, p.FixPwd);
  cbFixPwd->setEnabled(s.FixPwdEnabled);
  btnCryptPassword->setEnabled(s.CryptPwdEnabled);
  Check(cbSourceDelete, p.DeleteSource);
  cbSourceDelete->setEnabled(c.SourceDeleteEnabled);
}

void TBackupEditor::cbEncryptClick() {
  TTaskSettings& t = task_.Task;
  const bool on = cbEncrypt->isChecked();
  // Only switching off with a stored password needs a confirmation. A refusal restores the tick
  // and returns before the task is changed.
  if (!on && !t.Processing.CryptPwd.isEmpty() && !AskAt(Tr("Do you really want to disable the encryption?"))) {
    Check(cbEncrypt, true);
    return;
  }
  SetEncryption(t, on);
  UpdateProcessingControls();
  SetChanged();
}

void TBackupEditor::btnCryptPasswordClick() {
  Prompter* ask = task_.Prompts;
  // A reference into the task: the assignment near the end changes the stored password, and every
  // earlier return leaves it as it was.
  QString& pwd = task_.Task.Processing.CryptPwd;
  if (!ask) return;
  QString entry;
  if (!ask->InputPassword(Tr("Use fixed password"),
                          Tr("Do you really want to change the password?") + QStringLiteral("\n") +
                              Tr("Type the current password to confirm the change!"),
                          entry))
    return;
  if (entry != pwd) {
    task_.ShowError(Tr("The entered password is invalid!"));
    return;
  }
  QString fresh;
  // An accepted but empty entry counts as a cancel, so this button can replace the password but
  // not remove it.
  if (!ask->InputNewPassword(Tr("File encryption"), QString(), task_.Prefs.OtherSettings.MinPwdLength, fresh) ||
      fresh.isEmpty())
    return;
  pwd = fresh;
  SetChanged();
}

void TBackupEditor::cbFixPwdClick() {
  TTaskProcessing& p = task_.Task.Processing;
  Prompter* ask = task_.Prompts;
  const bool on = cbFixPwd->isChecked();
  // A stored password must be typed before it can be removed or replaced. A cancelled prompt or a
  // missing prompter ends quietly, a wrong entry with an error message; in both cases the task
  // keeps its values.
  if (!p.CryptPwd.isEmpty()) {
    QString entry;
    const bool given = ask && ask->InputPassword(Tr("Use fixed password"),
                                                 Tr("Do you really want to remove the password?") + QStringLiteral("\n") +
                                                     Tr("Type the current password to confirm the change!"),
                                                 entry);
    if (!given || entry != p.CryptPwd) {
      if (given) task_.ShowError(Tr("The entered password is invalid!"));
      Check(cbFixPwd, true);
      return;
    }
  }
  // Stays empty when the box was unticked, and that is how the password is removed: with "abc"
  // stored and "abc" typed, CryptPwd becomes empty and FixPwd false.
  QString fresh;
  if (on) {
    if (!ask ||
        !ask->InputNewPassword(Tr("File encryption"), QString(), task_.Prefs.OtherSettings.MinPwdLength, fresh) ||
        fresh.isEmpty()) {
      Check(cbFixPwd, false);
      return;
    }
  }
  p.CryptPwd = fresh;
  p.FixPwd = on;
  UpdateProcessingControls();
  SetChanged();
}

bool TBackupEditor::ConfirmSourceDelete(const QString& titel, int& delDirs) {
  return ConfirmSourceDeleteDialog(titel, delDirs);
}

void TBackupEditor::cbSourceDeleteClick() {
  // The questions below are modal and let further events through, so a second click could arrive
  // before the first is finished. Every way out after this point has to clear the flag, either
  // through refuse or at the end.
  if (sourceDeleteBusy_) return;
  sourceDeleteBusy_ = true;
  TTaskSettings& t = task_.Task;
  const bool on = cbSourceDelete->isChecked();
  auto refuse = [this, &t] {
    Check(cbSourceDelete, false);
    t.Processing.DelSourceDelDir = 0;
    sourceDeleteBusy_ = false;
  };
  if (on) {
    // The task's own DelSourceDelDir goes in by reference and may already be changed when the
    // answer is no, which is why refuse sets it back to 0.
    if (!ConfirmSourceDelete(windowTitle(), t.Processing.DelSourceDelDir)) return refuse();
    if (t.Sync.SyncMode != syOff &&
        !AskAt(Tr("Deleting of files at source and synchronization are incompatible!") + QStringLiteral("\n") +
               Tr("Synchronization will be disabled by the program - continue?")))
      return refuse();
    // Reached only if synchronization was off or the user agreed to lose it.
    EnableSourceDelete(t);
  } else {
    t.Processing.DeleteSource = false;
  }
  UpdateTaskControls();
  ShowTaskName();
  SetChanged();
  sourceDeleteBusy_ = false;
}

// Works on local copies and writes them back only when the dialog is accepted.
void TBackupEditor::DstBtnClick() {
  TTaskScanning& s = task_.Task.Scanning;
  bool ignore = (s.DstIgnore & 1) != 0;
  // Bit 1 asks for a choice derived from the file systems, while bit 0 is a plain yes or no. With
  // DstIgnore 2 and no FTP destination CompareIgnoreDst decides; with 1 the answer is simply true.
  // The first source entry stands for all of them.
  if (s.DstIgnore & 2 && !task_.Task.Dest.BuFtp) {
    const QString first = task_.SourceList.empty() ? QString() : task_.SourceList.front()->SPath;
    const TFileSystem src = GetFileSystemKind(first), dst = GetFileSystemKind(task_.Task.Dest.Destination);
    auto fat = [](TFileSystem k) { return k == fsFat || k == fsExtFat; };
    ignore = CompareIgnoreDst(s.DstIgnore, src != dst, fat(src) || fat(dst));
  }
  int mode = s.CompareMode, delta = s.DeltaTime;
  if (!dialogs_.EditCompare(mode, delta, ignore, !SizeCompareOffered(task_.Task))) return;
  s.CompareMode = mode;
  s.DeltaTime = delta;
  // Stores 0 or 1, so bit 1 is gone after the first accepted dialog and later calls start from the
  // user's choice.
  s.DstIgnore = ignore ? 1 : 0;
  SetChanged();
}

void TBackupEditor::SetSyncMode(int mode) {
  TTaskSettings& t = task_.Task;
  // Only the step from off to on asks and resets the SyncCount of the entries; a change between
  // two active modes does neither. After a refusal the mode is set to off again and the controls
  // are refreshed. Values outside syOff to syDeleteOther are clamped to the nearer end.
  if (mode > syOff && t.Sync.SyncMode == syOff) {
    if (!ConfirmEnableSync()) {
      ::SetSyncMode(t, syOff);
      UpdateTaskControls();
      return;
    }
    for (auto& entry : task_.SourceList) entry->SyncCount = 0;
  }
  ::SetSyncMode(t, TSyncMode(std::clamp(mode, int(syOff), int(syDeleteOther))));
  UpdateTaskControls();
}

bool TBackupEditor::ConfirmEnableSync() {
  // The question appears only while the options page is in front; a mode set from elsewhere counts
  // as confirmed.
  if (pcMain->currentWidget() != tsOptions) return true;
  return AskAt(Tr("Enabling synchronization will delete files at your backup directory.\n"
                  "To retain a copy of these files you can check either the option\n"
                  "\"Security backup on synchronization\" to rename these files\n"
                  "to \"<name>.sync.<ext>\" instead of deleting them or,\n"
                  "if the destination is on a local drive, the option \"Use the trash\".\n"
                  "=> Enable synchronization?"));
}

// The list index is used directly as a TSyncMode, so the order of the items in cbSync must match
// the enum.
void TBackupEditor::cbSyncCloseUp(int index) {
  TTaskSettings& t = task_.Task;
  // Source deletion and synchronization exclude each other. Agreeing clears DeleteSource before
  // the mode is set; refusing turns the choice into index 0, so picking item 2 and answering no
  // ends as if item 0 had been picked.
  if (t.Processing.DeleteSource && index > 0) {
    if (AskAt(Tr("Deleting of files at source and synchronization are incompatible!") + QStringLiteral("\n") +
              Tr("Deleting of files at source will be disabled by the program - continue?")))
      t.Processing.DeleteSource = false;
    else
      index = 0;
  }
  if (index != int(t.Sync.SyncMode))
    SetSyncMode(index);
  else
    UpdateTaskControls();
  ShowTaskName();
  SetChanged();
}

void TBackupEditor::cbMailClick() {
  TTaskReport& r = task_.Task.Report;
  // Unticking clears the mode, and so does a tick that meets a mode already set. Only a tick with
  // mmNone goes on to the dialog.
  if (!cbMail->isChecked() || r.MailMode != mmNone) {
    r.MailMode = mmNone;
    Check(cbMail, false);
    SetChanged();
    return;
  }
  // A cancelled dialog leaves the task as it was before the click.
  const TEditStatus before = task_.EditStatus;
  // Set before the dialog so that it opens with mail switched on; the user may still change the
  // mode there.
  r.MailMode = mmAlways;
  if (dialogs_.EditMail(r.MailData, r.MailMode)) {
    Check(cbMail, r.MailMode != mmNone);
    SetChanged();
    return;
  }
  r.MailMode = mmNone;
  Check(cbMail, false);
  SetEditStatus(before);
}

void TBackupEditor::cbProgramClick(bool pre) {
  TTaskPrograms& p = task_.Task.Programs;
  TExternalProg& prog = pre ? p.BuPreCmd : p.BuPostCmd;
  QCheckBox* box = pre ? cbPreC : cbPostC;
  if (box->isChecked()) {
    prog.Wait |= kProgActive;
    // The dialog opens by itself only if there is no command to run yet and this window is active.
    // A box whose command is already set is just ticked.
    if (prog.Command.isEmpty() && isActiveWindow()) {
      if (dialogs_.EditPrograms(p.BuPreCmd, p.BuPostCmd, p.CmdEnc)) {
        ShowPrograms();
      } else {
        // Cancelling takes back the tick. The mask clears the active, timeout and administrator
        // flags together and leaves the other bits of Wait alone.
        prog.Wait &= ~kProgramBits;
        Check(box, false);
      }
    }
  } else {
    prog.Wait &= ~kProgramBits;
  }
  ShowPrograms();
  SetChanged();
}

void TBackupEditor::ShowPrograms() {
  const TTaskPrograms& p = task_.Task.Programs;
  const std::pair<QCheckBox*, const TExternalProg*> boxes[] = {{cbPreC, &p.BuPreCmd}, {cbPostC, &p.BuPostCmd}};
  for (const auto& [box, prog] : boxes) {
    // Wait carries several flags, so the active bit is tested by itself. The tooltip is set after
    // the tick because it depends on it: the command for a ticked box, nothing otherwise.
    Check(box, (prog->Wait & kProgActive) != 0);
    box->setToolTip(box->isChecked() ? prog->Command : QString());
  }
}
