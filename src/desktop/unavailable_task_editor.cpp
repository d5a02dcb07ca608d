/*
 * Stands in for the task editor by refusing: the services that should return something call
 * Missing for the message and then report failure, as false or an empty name. Reference parameters
 * such as taskName, logMode and logName stay as the caller set them.
 */
#include "desktop/unavailable_task_editor.h"

#include "app/desktop_program.h"
#include "engine/core/prompter.h"
#include "foundation/translation.h"

void TUnavailableTaskEditor::Missing() const {
  // Asked anew on each call, since the prompter can change or be absent; without one the refusal
  // is silent.
  if (state_.Prompts()) state_.Prompts()->ShowError(Tr("The task editor is not available yet."), 0);
}

bool TUnavailableTaskEditor::OpenTask(const QString&) {
  Missing();
  return false;
}

bool TUnavailableTaskEditor::CheckAndConfirmTask(const QString&) {
  Missing();
  return false;
}

bool TUnavailableTaskEditor::SaveTask() {
  Missing();
  return false;
}

bool TUnavailableTaskEditor::SaveTaskAs() {
  Missing();
  return false;
}

QString TUnavailableTaskEditor::EditBackupTask(const QString&, int) {
  Missing();
  return QString();
}

QString TUnavailableTaskEditor::NewBackupTask(const QString&, bool, const TFtpParams&) {
  Missing();
  return QString();
}

bool TUnavailableTaskEditor::NewTbTask(QString&) {
  Missing();
  return false;
}

void TUnavailableTaskEditor::CreateShortcut(const QString&) { Missing(); }

void TUnavailableTaskEditor::CreateMultiShortcut(const QString&, const QString&, const QStringList&) { Missing(); }

bool TUnavailableTaskEditor::EditLogSettings(QPoint, int, int&, QString&) {
  Missing();
  return false;
}

void TUnavailableTaskEditor::ProtView(bool, bool) { Missing(); }
