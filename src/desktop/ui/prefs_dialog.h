#pragma once
// The preferences dialog "Program preferences": nine pages chosen from a
// list, bound to the rules of app/prefs_rules.h. Interface thread only.
#include <QColor>
#include <QString>
#include <QStringList>
#include <functional>

#include "desktop/prefs_rules.h"
#include "widgets/common_dialog.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QDoubleSpinBox;
class QStackedWidget;
class QWidget;

// Controls by object name: the list "lbSettings" and the stack "pcSettings"
// (pages "tsView" .. "tsOther"), "OKBtn", "CancelBtn", and one name per
// control of a page ("cbShowTips", "rePort", "lvFileTypes", "cbContextMenu",
// "edTaskDir" ...).
class TPrefsDialog : public TCommonDialog {
 public:
  TPrefsDialog(QWidget* parent, TPrefsEnv env);
  // Opens on page Index; true on OK (Settings written); Cancel leaves Settings
  // as it was but for the recomputed ContextMenu.
  bool Execute(int index, TVkSettings& settings);
  // Shows page Index as a click in the list does.
  void ShowPage(int index);
  const TPrefsModel& Model() const { return model_; }
  // The INI folder OK stored (empty: the default one), when it changed.
  bool IniDirChanged() const { return model_.IniDirChanged; }
  QString NewIniDir() const { return model_.NewIniDir; }

 private:
  QWidget* NewPage(const QString& name, const char* caption);
  void BuildView();
  void BuildStart();
  void BuildShutdown();
  void BuildCopy();
  void BuildSecCopies();
  void BuildLog();
  void BuildPrinter();
  void BuildFolders();
  void BuildOther();
  void LoadControls();
  void ReadControls();
  void ShowLogControls();
  void ShowFolderRow(int row);
  void ChooseFolderFor(int row);
  void ShowFontText();
  void PaintComment();
  void ChooseDefaultTask();
  QPoint BelowRight(QWidget* w) const;

  TPrefsModel model_;
  int oldPageIndex_ = -1;
  QListWidget* lbSettings;
  QStackedWidget* pcSettings;
  QLabel* lbTitle;
  QLabel* lbVersion;
  // View
  QRadioButton *rbFileCount, *rbFileSize;
  QCheckBox *cbStatusOnTop, *cbSound, *cbShowTips, *cbDarkMode, *cbNotifications;
  QButtonGroup* rgStyle;
  QWidget* gbStyle;
  QLabel* imgStyle;
  QSpinBox* reWait;
  QLabel* pbComment;
  // Program start
  QCheckBox *cbSplash, *cbNotify, *cbScan, *cbUpdate, *cbProxy;
  QSpinBox *reStartup, *rePort;
  QLabel* lbEventLog;
  QLineEdit *edProxy, *edUser, *edPassword;
  // Shutdown
  QRadioButton *rbPowerOff, *rbRestart, *rbHybrid;
  QCheckBox* cbLock;
  QSpinBox* reDownDelay;
  // Copy
  QListWidget* lvFileTypes;
  QSpinBox *reBufSize, *reFtpBufSize;
  QRadioButton *rbNoCompress, *rbZip, *rbGz;
  // Security copies
  QLineEdit *edBakPrefix, *edSyncPrefix, *edBakSuffix, *edSyncSuffix;
  // Printer
  QComboBox* cbPrinter;
  QDoubleSpinBox *edLeft, *edTop, *edRight, *edBottom;
  QLineEdit* edFont;
  QRadioButton *rbPortrait, *rbLandscape;
  // Log
  QComboBox* cbLogMode;
  QCheckBox *cbWarning, *cbPrint, *cbRestore, *cbCleanup, *cbVerify, *cbDelLog;
  QRadioButton *rbDefaultLog, *rbTaskLog, *rbBinary, *rbDecimal, *rbOnDemand, *rbAutoDelete;
  QSpinBox *reSize, *reCount;
  QLabel* lbSizeUnit;
  QLineEdit* edMailPrefix;
  QComboBox* cbTimeUnit;
  // Other
  QLineEdit *edDefaultTask, *edDriveId;
  QCheckBox *cbContextMenu, *cbWizard, *cbVssLog, *cbSmtpLog;
  QSpinBox *reMinPwd, *reMaxWait;
  // Folders
  QRadioButton* rbDefault[kFolderRowCount];
  QRadioButton* rbSelected[kFolderRowCount];
  QLineEdit* edFolder[kFolderRowCount];
  QPushButton* btnFolder[kFolderRowCount];
  QLabel* lbFolderHint[kFolderRowCount];
  QLabel* lbIniNote;
  bool settingFolder_ = false;
};

// Qt Print Support's printers.
TPrinterList SystemPrinters();

// The dialog with Printers, the system's folder menu, folders and stored
// "IniPath" on page Index; true on OK. A changed INI folder is reported in
// IniName (the new program INI), left unchanged otherwise.
bool EditPreferences(int index, TVkSettings& settings, QString& iniName, const QStringList& printers);
// The environment EditPreferences gives the dialog.
TPrefsEnv SystemPrefsEnv(const QStringList& printers);
