#pragma once
// "Backup wizard": five steps that lead to a new backup task (destination,
// source folders, method, schedule) over the rules of TWizardRules
// (src/editor/wizard_rules.h). The first step also leaves the wizard for the
// editor's own pages. What the wizard opens (folder choices, the FTP settings,
// the placeholder picker, the save dialog) and the free automatic-task slot
// come in through TWizardServices. The wizard writes nothing itself.
// Interface thread only.
#include <QString>
#include <QStringList>
#include <functional>

#include "editor/wizard_rules.h"
#include "widgets/common_dialog.h"

class Prompter;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QStackedWidget;
class QTimeEdit;
class TCheckComboBox;
class TKtButton;
struct TVkSettings;

struct TWizardServices {
  const TVkSettings* Prefs = nullptr;  // must be set
  Prompter* Prompts = nullptr;         // errors and questions; none: nothing is said
  // The first free automatic-task slot; -1 when all are used.
  std::function<int()> GetFreeAutoTask;
  // The task file's name; false when cancelled.
  std::function<bool(QString& fileName)> SelectSaveName;
  // The defaults are the program's dialogs.
  std::function<bool(TFtpParams& ftpPar)> EditFtp;
  std::function<QString(const QString& title, const QString& start)> ChooseFolder;
  std::function<QStringList(const QString& title, const QString& start)> ChooseFolders;
  std::function<QString(QPoint pos)> ChoosePlaceholder;
};

class TWizardDialog : public TCommonDialog {
 public:
  explicit TWizardDialog(const TWizardServices& services, QWidget* parent = nullptr);

  // Shows the wizard on BuTa's inputs: mrYes finished (BuTa filled), mrNo
  // "Configure task", mrCancel otherwise (BuTa keeps its inputs, no name).
  TModalResult Execute(TWizardTask& buTa);
  // Execute's parts around the modal run.
  void Init(TWizardTask& buTa);
  void Store(TWizardTask& buTa);

  // The step shown, 1 to 5.
  int Step() const;
  void ShowStep(int step);

  void btnWizardClick();
  void rbWindowsClick();
  void rbFtpClick();
  void btnFtpSettingsClick();
  void btnTargetDirClick();
  void btnVolumeClick();
  void btnTargetPhClick();
  void btnNext2Click();
  void btFolderClick();
  void btMyFilesClick();
  void btProgDataClick();
  void btRemoveClick();
  // Lists the folders that are not listed yet.
  void AddDirs(const QStringList& dirs);
  void btnNext3Click();
  void btnNext4Click();
  void rbAutoStartClick();
  void UpdateAutoStart(TAutoStart mode);

  TWizardRules Rules;
  QString LastPath;
  // The user-folder boxes and their folders (empty: none on this system, the box hidden).
  QCheckBox* cbFolders[12];
  QString FolderPaths[12];

  QStackedWidget *pcSteps, *pcDest, *pcMethod;
  QWidget *tsStep1, *tsStep2, *tsStep3, *tsStep4, *tsStep5, *tsDir, *tsFtp, *tsSingle, *tsZip;
  QLabel *laProg, *laDir, *laFtp, *laAutoTime, *laWeekdays;
  TKtButton *btnWizard, *btnNew, *btnNext2, *btnBack3, *btnNext3, *btnBack4, *btnNext4, *btnBack5, *btnFinish;
  TKtButton *btnTargetDir, *btnVolume, *btnTargetPh, *btnFtpSettings, *btFolder, *btMyFiles, *btProgData, *btRemove,
      *btnPhZip;
  QRadioButton *rbWindows, *rbFtp, *rbSingleFiles, *rbZipFiles, *rbDrives, *rbOrigin, *rbOneDir, *rbRoot;
  QRadioButton *rbNoCompress, *rbZipCompress, *rbGzCompress, *rbZip, *rbZipDir, *rbZipRoot, *rbZipOrg, *rbNot, *rbSched;
  QLineEdit *edTargetDir, *edFtp, *edZipName;
  QListWidget* lbDirectories;
  QCheckBox *cbVerify, *cbEncrypt, *cbRunIfMissed;
  QGroupBox* gbAutoStart;
  QComboBox* cbAutoStart;
  QTimeEdit* dtpAutoTime;
  TCheckComboBox* ccWeekdays;

 protected:
  // Finishing asks for the task file; a cancelled save keeps the wizard open.
  void done(int result) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QWidget* BuildStep1();
  QWidget* BuildStep2();
  QWidget* BuildStep3();
  QWidget* BuildStep4();
  QWidget* BuildStep5();
  // The rules take what the controls show.
  void Collect();
  void ShowMethod();
  void ZipKindClick();
  // Errors and questions; false when nothing could be asked.
  void Error(const QString& text);
  bool Ask(const QString& text);

  TWizardServices services_;
  bool finished_ = false;
};

// Creates the wizard, runs it on BuTa and frees it.
TModalResult RunBackupWizard(TWizardTask& buTa, const TWizardServices& services, QWidget* parent = nullptr);
