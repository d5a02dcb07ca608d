#pragma once
// The folder chooser the whole program shares: a folder tree under one of
// four roots (the network file systems, the computer "/", the desktop, the
// documents), an optional panel of the files of the selected folder, a path
// box with the history of chosen folders, buttons for the home folder, the
// parent folder and a new folder, a context menu that also deletes a folder
// (for good or into the trash), and the free space of the selected folder.
// Position, panel widths, the files switch and the history are written to the
// INI section each time it closes.
// Controls: "spbNetwork", "spbComputer", "spbDesktop", "spbMyFiles",
// "ShellTreeView", "ShellListView", "spbHome", "spbUp", "spbNew", "cbxFiles",
// "cbxSelectedDir", "laVolHint", "btbOK", "btbCancel", and the menu
// "PopupMenu" with "itmCreate", "itmDelete", "itmUpdate", "cancel1".
// Interface thread only.
#include <QString>

#include "foundation/dir_chooser_rules.h"
#include "widgets/common_dialog.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QSplitter;
class QTreeWidget;
class TFolderTree;
class QTreeWidgetItem;

class TShellDirDialog : public TCommonDialog {
 public:
  explicit TShellDirDialog(QWidget* parent = nullptr);

  // True on OK with Dir the chosen folder with a trailing "/". Hidden lists
  // hidden folders and files too; FileView offers the files panel.
  // ZipAsFiles has no meaning here: archives are always files.
  bool Execute(const QString& aTitle, bool hidden, bool fileView, bool zipAsFiles, const QString& homeDir,
               QString& dir);
  void LoadFromIni(const QString& iniName, const QString& section);
  void ResetPosition();

  const QStringList& DirList() const { return settings_.History; }
  // The folder selected in the tree; empty when none.
  QString TreePath() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void done(int result) override;

 private:
  void SetRoot(TDirRoot root);
  void SelectFolder(const QString& d);
  bool GoTo(const QString& path);
  void RefreshSelected();
  void TreeChanged();
  void UpdateFreeSpace();
  void UpdateOk();
  void ShowFiles(bool show);
  void FillFiles();
  void UpClick();
  void HomeClick();
  void NewClick();
  void DeleteClick();
  void SaveSettings();

  TKtSpeedButton* spbNetwork;
  TKtSpeedButton* spbComputer;
  TKtSpeedButton* spbDesktop;
  TKtSpeedButton* spbMyFiles;
  TKtSpeedButton* spbHome;
  TKtSpeedButton* spbUp;
  TKtSpeedButton* spbNew;
  QSplitter* Splitter;
  TFolderTree* ShellTreeView;
  QTreeWidget* ShellListView;
  QCheckBox* cbxFiles;
  QComboBox* cbxSelectedDir;
  QLabel* laVolHint;
  TKtButton* btbOK;
  TKtButton* btbCancel;
  QMenu* PopupMenu;

  TDirRoot root_ = drComputer;
  bool hidden_ = false;
  bool selecting_ = false;  // the path box follows the tree, not the other way round
  QString FDefaultDir;
  QString FIniName;
  QString FIniSection;
  TDirDialogSettings settings_;
};

// The shared chooser, created on first use and kept until the program ends.
TShellDirDialog* ShellDirDialog();
bool SelectShellDirectoryEx(const QString& aTitle, bool hidden, bool fileView, bool zipAsFiles,
                            const QString& homeDir, QString& dir);
bool SelectShellDirectory(const QString& aTitle, bool hidden, bool fileView, const QString& homeDir, QString& dir);
