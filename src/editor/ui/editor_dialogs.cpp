// The task editor's own dialogs, placed beside the control that asks.
#include "editor/ui/editor_dialogs.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "program/program_requests.h"
#include "editor/ui/backup_editor.h"
#include "editor/ui/compare_dialog.h"
#include "editor/ui/editor_controls.h"
#include "editor/ui/filter_dialog.h"
#include "editor/ui/ftp_dialog.h"
#include "editor/ui/mail_dialog.h"
#include "editor/ui/programs_dialog.h"
#include "editor/ui/selection_dialogs.h"
#include "editor/ui/selection_preview.h"
#include "editor/ui/wizard_dialog.h"
#include "foundation/format.h"
#include "foundation/path_utils.h"
#include "foundation/program_identity.h"
#include "foundation/translation.h"
#include "program/vk_settings.h"
#include "task/backup_task.h"
#include "task/task_kinds.h"
#include "widgets/form_placement.h"
#include "widgets/input_text_dialog.h"
#include "widgets/placeholder_dialog.h"
#include "widgets/select_from_list_dialog.h"
#include "widgets/show_message_dlg.h"

namespace {

// The checked indices of Items, chosen in a list of check boxes; nullopt on Cancel.
std::optional<std::vector<int>> SelectFromCheckList(QWidget* parent, const QString& title, const QString& text,
                                                    const QString& label, const QStringList& items) {
  // The dialog lives on the stack and owns its widgets, so everything is released on return; the
  // checked indices are collected before that.
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("CheckListDialog"));
  dialog.setWindowTitle(title);
  auto* l = new QVBoxLayout(&dialog);
  l->addWidget(new QLabel(text, &dialog));
  l->addWidget(new QLabel(label, &dialog));
  auto* list = Named(new QListWidget(&dialog), "lbxItems");
  for (const QString& item : items) {
    // Passing the list to the constructor appends the row, so row numbers equal the indices in
    // items.
    auto* row = new QListWidgetItem(item, list);
    // Without ItemIsSelectable a row can be ticked but not highlighted, so the tick is the only
    // sign of a choice.
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    // The check box appears only once a check state has been set; the flag alone does not draw
    // one.
    row->setCheckState(Qt::Unchecked);
  }
  l->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  l->addWidget(buttons);
  // Cancel and an empty choice stay distinct: Cancel gives nullopt, while OK with nothing ticked
  // gives an empty vector.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  std::vector<int> checked;
  // Walking the rows in order returns the indices ascending: ticking the first and third of four
  // rows gives {0, 2}.
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->checkState() == Qt::Checked) checked.push_back(i);
  return checked;
}

}  // namespace

// Common part of ChooseOpenFile and ChooseSaveFile, which differ only in the save flag. The filter
// text is made of pairs of description and pattern, all separated by "|". The extension comes from
// the task kind table and is used both in the pattern and as the argument after the filter.
QString TEditorWindowDialogs::ChooseTaskFile(const QString& title, const QString& start, bool save) {
  const QString ext = QLatin1String(TaskKindInfo(tkBackup).Extension);
  return ChooseFileIn(&e_, title, start, Format(Tr("Backup tasks|*.%s"), {ext}) + u'|' + Tr("all|*.*"), ext, save);
}

QString TEditorWindowDialogs::ChooseOpenFile(const QString& title, const QString& start) {
  return ChooseTaskFile(title, start, false);
}

QString TEditorWindowDialogs::ChooseSaveFile(const QString& title, const QString& start) {
  return ChooseTaskFile(title, start, true);
}

QString TEditorWindowDialogs::ChooseFolder(const QString& title, const QString& start) {
  // The start folder may no longer exist, so it is first passed through NearestExistingDir, with
  // the user's documents folder as the alternative. Cancelling yields a null string, which callers
  // see as empty.
  return QFileDialog::getExistingDirectory(&e_, title, NearestExistingDir(start, GetUserDocumentsDir()),
                                           QFileDialog::ShowDirsOnly);
}

QStringList TEditorWindowDialogs::ChooseFiles(const QString& title, const QString& start) {
  // Several files can be chosen at once; cancelling returns an empty list.
  return QFileDialog::getOpenFileNames(&e_, title, start, QStringLiteral("*"));
}

QStringList TEditorWindowDialogs::ChooseShortcutTasks(const QString& title, const QString& start) {
  QFileDialog dialog(&e_, title, start);
  // QFileDialog is used directly here, so the filters take Qt's form with the patterns in
  // parentheses, unlike the "|" form passed to ChooseFileIn.
  dialog.setNameFilters({Tr("Backup tasks") + QStringLiteral(" (*.buj)"), Tr("all") + QStringLiteral(" (*)")});
  dialog.setDefaultSuffix(QLatin1String(TaskKindInfo(tkBackup).Extension));
  // ExistingFiles permits a multiple choice and accepts only files that exist, as a shortcut for
  // several tasks needs.
  dialog.setFileMode(QFileDialog::ExistingFiles);
  return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
}

std::optional<std::vector<int>> TEditorWindowDialogs::ChooseEntries(const QString& title, const QString& text,
                                                                    const QStringList& items) {
  // The caller must tell nullopt from an empty vector, as the optional is passed on unchanged from
  // SelectFromCheckList.
  return SelectFromCheckList(&e_, title, text, Tr("Directories:"), items);
}

// The same filter and extension serve loading and saving, so a list that was written shows up
// again when one is loaded.
QString TEditorWindowDialogs::ChooseTypeListFile(const QString& title, const QString& start, bool save) {
  return ChooseFileIn(&e_, title, start, Format(Tr("Type lists|*.%s"), {QStringLiteral("but")}) + u'|' + Tr("all|*.*"),
                      QStringLiteral("but"), save);
}

QString TEditorWindowDialogs::ChooseSourceDir(const QString& title, const QString& dir) {
  // SelectSourceDir edits its argument in place, so it gets a copy that starts as the present
  // folder. On Cancel the copy is dropped and an empty string is returned, not the old folder, so
  // that the caller can notice the cancellation.
  QString chosen = dir;
  return SelectSourceDir(GetMousePos(), title, chosen) ? chosen : QString();
}

QString TEditorWindowDialogs::ChooseLogFile(const QString& title, const QString& dir) {
  // The final false is the save flag: a log is only ever chosen for opening here.
  return ChooseFileIn(&e_, title, dir, Format(Tr("Log files|*.%s"), {QStringLiteral("log")}) + u'|' + Tr("all|*.*"),
                      QStringLiteral("log"), false);
}

QString TEditorWindowDialogs::ChooseTimePlaceholder(QPoint pos) { return SelectPlaceholder(pos, ptTime, QString()); }

bool TEditorWindowDialogs::EditFtp(TFtpParams& ftpPar) { return EditFtpSettings(ftpPar, true, 0, e_.iniName_); }

// The filter is edited through the caller's reference, so the result of the call alone tells
// whether it was accepted.
bool TEditorWindowDialogs::EditNameFilter(QPoint pos, TTextFilter& filter) {
  return EditTextFilterAt(pos, Tr("Filter for filenames"), Tr("Backup files"), true, true, filter, e_.iniName_);
}

bool TEditorWindowDialogs::PickSourceFiles(const QString& dir, TTextFilter& filter) { return SelectFiles(dir, filter); }

// Two results come back by reference: the edited list in masks and the entry picked from it in
// text.
bool TEditorWindowDialogs::EditMaskList(QPoint pos, QStringList& masks, QString& text) {
  return SelectFromList(pos, Tr("Patterns for directory selection"), Tr("Text pattern:"), QString(),
                        SelectOptions({soEdit, soOrder, soDelAll}), 1, tcNone, QString(), masks, text);
}

bool TEditorWindowDialogs::EditMask(QPoint pos, QString& mask) {
  return InputText(pos, Tr("Directory filters"), QString(), false, mask);
}

// Both the mail data and the mode are handed on by reference, while the sender comes from the
// program settings and not from the task.
bool TEditorWindowDialogs::EditMail(TMailData& data, TMailMode& mode) {
  // The task line already reads "Backup task: NAME" (or names a new task).
  return EditMailSettings(e_.Program.MailSender, e_.iniName_, e_.laTaskName->text(), data,
                          mode);
}

bool TEditorWindowDialogs::EditPrograms(TExternalProg& pre, TExternalProg& post, int& cmdEnc) {
  return EditExternalPrograms(e_.StartFolder(), pre, post, cmdEnc);
}

// The window opens at the top left corner of the button that asks for it; noSize is an input,
// whereas mode, delta and ignoreDst carry the settings in and out.
bool TEditorWindowDialogs::EditCompare(int& mode, int& delta, bool& ignoreDst, bool noSize) {
  return EditCompareSettings(ScreenTopLeft(e_.btnCompare), false, true, noSize, mode, delta, ignoreDst);
}

bool TEditorWindowDialogs::EditNoCompTypes(QStringList& types) {
  // SelectFromList also reports a picked entry, which has no use here: only the edited list in
  // types goes back to the caller.
  QString chosen;
  return SelectFromList(ScreenTopRight(e_.TypBtn, QPoint(20, 0)), Tr("File types not to be compressed"), Tr("Type"),
                        QString(), SelectOptions({soEdit, soOrder, soDelAll, soNoConfirm}), 2, tcLower,
                        e_.task_.Prefs.CopySettings.NoCompress, types, chosen);
}

TModalResult TEditorWindowDialogs::RunWizard(TWizardTask& buTa, const TWizardServices& services) {
  // The editor is passed as the parent, and the wizard's modal result goes back unchanged for the
  // caller to tell finishing from configuring.
  return RunBackupWizard(buTa, services, &e_);
}

void TEditorWindowDialogs::ShowPreview(const QString& title, const QString& base, const QString& hint,
                                       TPreviewOptions options, const std::vector<TSelectionLine>& lines) {
  ShowSelectionPreview(e_.iniName_, title, base, hint, options, lines);
}

void TEditorWindowDialogs::ShowFolderFiles(const QString& dir) { ShowDirFiles(QString(), dir); }

void TEditorWindowDialogs::ShowHint(QPoint pos, const QString& hint, bool transient) {
  // The transient flag only selects the message type; position, text and the OK button are the
  // same for both kinds of hint.
  ShowMessageDialog(pos, hint, 0, transient ? mdtCustom : mdtInformation, mbOK, dmActiveForm);
}

void TEditorWindowDialogs::OpenUrl(const QString& url) {
  // openUrl returns false for an invalid address as well as when the desktop cannot launch a
  // handler, so one message covers both cases.
  if (!QDesktopServices::openUrl(QUrl(url))) ErrorDialog(Tr("Cannot open \"%1\"").arg(url));
}
