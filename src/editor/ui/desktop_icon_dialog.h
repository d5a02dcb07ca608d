#pragma once
// The dialog of a desktop shortcut that starts backups: its name, its
// description, the tasks or the automatic backup it starts and how the
// started program behaves (status window, splash screen, parallel runs, the
// action after the backups and the errors that skip it). Controls under
// their object names: "edShortcut", "edDescription", "edTasks",
// "btAutoTask", "cbAutoTask", "rgStatus" ("rbStatus0" to "rbStatus4"),
// "cbSplash", "cbParallel", "gbAction" ("rbNone" ... "rbHybridDown"),
// "cbAction", "bbErrorAction", "cbRunAs", "OKBtn", "CancelBtn".
// Interface thread only.
#include <QPoint>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "editor/desktop_shortcut.h"
#include "widgets/common_dialog.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class TKtButton;
class TKtSpeedButton;

class TDesktopIconDialog : public TCommonDialog {
 public:
  explicit TDesktopIconDialog(QWidget* parent = nullptr);

  // ATasks: the tasks as they stand on the command line (double-quoted
  // files separated by blanks). AAutoTasks: the comma text of the automatic
  // backups ("N: name" each), empty for none. Options: an option text read
  // into the controls. RunAsStat: below 0 hides "Run as administrator".
  // True on OK, and only then are the outputs set: Options the option text,
  // AutoTask the chosen automatic backup (-1 none), RunAsStat 0 or 1 when the
  // box is shown.
  bool Execute(const QString& aCaption, const QString& aTasks, const QString& aAutoTasks, QString& shortcut,
               QString& description, QString& options, int& runAsStat, int& autoTask);

  // The error-action dialog at a screen point; SelectErrorActions unless replaced.
  std::function<bool(QPoint pos, const QString& action, int& mask)> EditErrorActions;

  int AutoTaskNr = -1;  // -1 none, 0 all by request, 1 to 16 the automatic backup
  QString FOpt;         // the option words not recognised, each as " /" and the word
  QString FTask, FAct, FDesc;
  int ActErr = 0;

  QLineEdit *edShortcut, *edDescription, *edTasks;
  TKtSpeedButton* btAutoTask;
  QComboBox* cbAutoTask;
  QGroupBox *rgStatus, *gbAction;
  QButtonGroup *statusGroup_, *actionGroup_;
  QCheckBox *cbSplash, *cbParallel, *cbAction, *cbRunAs;
  TKtButton* bbErrorAction;

  // The handlers of the controls.
  void btAutoTaskClick();
  void cbAutoTaskCloseUp(int index);
  void cbParallelClick();
  void rbActionClick(int action);
  void bbErrorActionClick();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void PlaceAutoTaskList();
};

// Runs the dialog on the arguments of Execute; true on OK.
bool EditShortcutOptions(const QString& aCaption, const QString& aTasks, const QString& aAutoTasks, QString& shortcut,
                         QString& description, QString& options, int& runAsStat, int& autoTask);
// The same with the run-as state as a byte (-1 hides the box), written back
// only on OK.
bool EditShortcut(const QString& aCaption, const QString& aTasks, const QString& aAutoTasks, QString& shortcut,
                  QString& description, QString& options, int8_t& runAsStat, int& autoTask);
