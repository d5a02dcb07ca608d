#pragma once
// The task editor of the main window's pages while no start session holds
// one (before the start makes the editor, after it has ended): every service
// says that it is not available and changes nothing.
#include "task/task_editor.h"

class TDesktopProgram;

class TUnavailableTaskEditor : public TaskEditor {
 public:
  // The message goes to State's prompter of the moment (none: nowhere).
  explicit TUnavailableTaskEditor(const TDesktopProgram& state) : state_(state) {}

  bool OpenTask(const QString& fileName) override;
  bool CheckAndConfirmTask(const QString& question) override;
  bool SaveTask() override;
  bool SaveTaskAs() override;
  void ShowTotals() override {}
  void ShowCurrentEntry() override {}
  QString EditBackupTask(const QString& taskName, int pageIndex) override;
  QString NewBackupTask(const QString& dir, bool ftp, const TFtpParams& ftpPar) override;
  bool NewTbTask(QString& taskName) override;
  void CreateShortcut(const QString& taskName) override;
  void CreateMultiShortcut(const QString& name, const QString& desc, const QStringList& taskNames) override;
  bool EditLogSettings(QPoint pos, int logKind, int& logMode, QString& logName) override;
  void ProtView(bool checkMode, bool allowEdit) override;

 private:
  void Missing() const;
  const TDesktopProgram& state_;
};
