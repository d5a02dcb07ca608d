#pragma once
// The confirmation list: what a restore or clean-up scan found, as a tree of
// folders ("tvDirs") beside the files of the chosen folder ("lvFiles"), or as
// a plain list of folders in directory mode; the user selects, searches
// ("edSearch", "rbFile", "rbDir", "btFind", "btFindNext"), sorts, opens a
// file of the backup ("miShowFile") or compares it with the current one
// ("miCompareFile"), and confirms with "YesBtn". Its logic is TConfirmList.
// The window program owns the one the tool windows share. Interface thread only.
#include <QString>

#include <memory>
#include <vector>

#include "platform/child_process.h"
#include "tools/confirm_list.h"
#include "tools/external_viewers.h"
#include "tools/file_confirmation.h"
#include "widgets/common_dialog.h"

class Prompter;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class QSplitter;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TFilePreview;
class TFileRowsModel;
class TKtButton;

class TConfirmFiles : public TCommonDialog, public FileConfirmation {
 public:
  explicit TConfirmFiles(QWidget* parent = nullptr);
  ~TConfirmFiles() override;

  // Only the first call with a name counts: it keeps IniName and reads the
  // viewer settings of its "Utilities" section.
  void Init(const QString& iniName);
  // Writes the viewer settings back when an INI name is kept. Raises EWriteError.
  void SaveSettings() const;
  const TExternalViewers& Viewers() const { return viewers_; }

  // Shows the list and returns true when the user chose "Yes". Previews made
  // during the call are deleted before it returns.
  bool Execute(const TConfirmRequest& request, TFileTransferList& list);
  bool ConfirmFileSelection(const TConfirmRequest& request, TFileTransferList& list) override {
    return Execute(request, list);
  }

  // Password questions of the previews; null: the program's password window.
  void SetPrompter(Prompter* prompter) { prompter_ = prompter; }
  // Waits up to TimeoutMs for the viewers and comparisons started from the
  // list to end; true when all did.
  bool WaitForStartedPrograms(int timeoutMs);

 protected:
  // The columns follow the list's width (window resized, splitter moved).
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The folder tree with the search, selection and expand buttons below it,
  // the splitter's left side.
  void BuildFolderPane();
  void BuildTree();
  void ShowStates();
  void ListSelectedFolder();
  void RefreshFiles();
  void ShowCounts();
  void AdjustColumns();
  void TreeItemChanged(QTreeWidgetItem* item);
  void FileClicked(int row);
  void Find(bool restart);
  void YesClick();
  void SettingsClick();
  void UpdateMenu();
  void ShowFile();
  void CompareFile();
  // Makes the current row's file readable; empty after a message or a cancel.
  QString PreparedFile(QString& current);
  int CurrentEntry() const;
  void Finish();

  QLabel* lbDirCaption;
  QLabel* lbBase;
  QLabel* lbDest;
  QLabel* lbInfo;
  QSplitter* splitter;
  QTreeWidget* tvDirs;
  QWidget* pnLeftBottom;
  QLineEdit* edSearch;
  QRadioButton* rbFile;
  QRadioButton* rbDir;
  QTreeView* lvFiles;
  QLabel* lbCount;
  QLabel* lbSize;
  QLabel* lbQuestion;
  QMenu* pmFiles;
  QAction* miShowFile;
  QAction* miCompareFile;
  TKtButton* noButton_;

  TConfirmList confirm_;
  TFileRowsModel* rows_;
  std::vector<QTreeWidgetItem*> items_;  // the tree item of each node
  TConfirmRequest request_;
  QString iniName_;
  TExternalViewers viewers_;
  Prompter* prompter_ = nullptr;
  std::unique_ptr<Prompter> windowPrompter_;
  std::unique_ptr<TFilePreview> preview_;
  std::vector<TChildProcess> started_;
  bool updating_ = false;
};
