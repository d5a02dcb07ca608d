#pragma once
// The editor of the user's utility programs, and the utility menu that
// shows them below its own items. The dialog edits a copy; the caller's
// list changes only on OK. Controls: "lbApps", "edPath", "btnAdd",
// "btnRemove", "btnRename", "btnChange", "UpBtn", "DownBtn", "OKBtn",
// "CancelBtn". Interface thread only.
#include <QPoint>
#include <QString>
#include <functional>

#include "program/app_list.h"
#include "widgets/common_dialog.h"

class QLineEdit;
class QListWidget;
class QMenu;

// The utility menu as the list's host: its items are QMenu's actions.
class TQMenuAppMenu : public TAppMenu {
 public:
  // Menu and List must outlive this object.
  TQMenuAppMenu(QMenu* menu, const TAppList& list) : menu_(menu), list_(list) {}
  int ItemCount() const override;
  void RemoveLast() override;
  void AddSeparator() override;
  void AddItem(const QString& name, const QString& caption) override;

 private:
  QMenu* menu_;
  const TAppList& list_;
};

class TAppListDialog : public TCommonDialog {
 public:
  explicit TAppListDialog(QWidget* parent = nullptr);
  // AppPath: the folder the file dialog starts in when no entry is selected.
  bool Execute(QPoint aPos, const QString& aTitle, const QString& appPath, TAppList& list);

  // Replace the file dialog and the description input (tests): the chosen
  // program (empty: cancelled), and the description (false: cancelled).
  std::function<QString(const QString& dir, const QString& file)> ChooseProgram;
  std::function<bool(QPoint pos, const QString& title, QString& desc)> EnterDescription;

 private:
  void ShowList(int index);
  int Selected() const;
  QPoint InputPos(QWidget* button) const;
  QString SelectProgram(const QString& dir, const QString& file);
  bool AskDescription(QWidget* button, const QString& program, QString& desc);
  void AddClick();
  void RemoveClick();
  void RenameClick();
  void ChangeClick();
  void Move(int delta);

  QListWidget* lbApps;
  QLineEdit* edPath;
  TKtButton *btnAdd, *btnRemove, *btnRename, *btnChange, *UpBtn, *DownBtn;
  TAppList list_;
  QString appPath_;
};

// True on OK; List then holds the edited list.
bool EditAppList(QPoint aPos, const QString& aTitle, const QString& appPath, TAppList& list);
