#pragma once
// The tools page of the main window: the sub-pages of restore, verify and
// clean-up task files ("pcTools"), each with its list, its commands and the
// information pane of the selected task file. The lists are the program
// INI's; the windows that edit and run the task files are reached through
// the main window's TToolTasks (src/app/tool_tasks.h), the pane through
// ReadToolPane (src/app/tool_pane.h).
//
// Object names, with Rest, Verify or Clean for the kind: "pcTools",
// "sbRestore", "sbVerify", "sbCleanup", "sbViewLog"; "lbMyRestores",
// "lbMyVerify", "lbMyCleanup"; "bbRestNew", "bbRestOpen", "bbRestEdit",
// "bbRestSort", "bbRestUp", "bbRestDown", "bbRestRemove", "bbRestRemAll",
// "bbRestSchedule", "bbRestShortcut", "bbRestStart" and kin; the panes
// "edRestTask", "laRestore", "edRestFrom", "edRestTo", "laRestInfo";
// "edVerifyTask", "laVerify", "edVerifyFrom", "edVerifyTo", "laVerifyInfo";
// "edCleanTask", "edCleanDir", "laCleanInfo". Interface thread only.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "app/backup_task_list.h"
#include "app/tool_pane.h"
#include "tools/tool_kinds.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class TKtSpeedButton;
class TMainState;
class TLogRequests;
struct TTaskList;

class TToolSubPage : public QWidget {
 public:
  TToolSubPage(TTaskKind kind, TMainState& state, QWidget* parent);

  // The list cut and shown, the current task (or the first) selected and
  // its pane filled; true when the list has an entry.
  bool ShowPage();
  // Entry (a list item, or empty) becomes the current task; true when its file exists.
  bool ShowInfo(const QString& entry);

  void NewClick();
  void OpenClick();
  void EditClick();
  void SortClick();
  void UpClick();
  void DownClick();
  void RemoveClick();
  void RemAllClick();
  void StartClick();
  void ShortcutClick();
  // "Task Scheduler": the wizard for a new scheduled task of the current file.
  void ScheduleClick();
  // A click on entry Row: its pane, or for a missing restore task file the
  // message and the entry's removal.
  void EntryClick(int row);

  TTaskKind Kind() const { return kind_; }
  const TToolPane& Pane() const { return pane_; }
  QString& Current();
  // The open dialog's files in the order chosen; a QFileDialog when empty.
  std::function<QStringList(const QString& dir)> ChooseFiles;
  // The program a shortcut starts; the running program when empty.
  QString ProgramFile;
  // Bound with a usable scheduler: the wizard for a new scheduled task of
  // Kind's task file File. "Task Scheduler" stays disabled while unbound.
  std::function<void(TTaskKind kind, const QString& file)> ScheduleTask;

 private:
  void Build();
  TTaskList& IniList();
  // The model into the widget and the program INI's list.
  void ShowList();
  int SelectedRow() const;
  // A task file saved by the kind's window: current, into the list at 0, shown.
  void TakeSaved(const QString& file);

  const TTaskKind kind_;
  TMainState& state_;
  TBackupTaskList list_;
  TTaskList* ownList_ = nullptr;  // without a program INI
  QString ownCurrent_;            // without the main window's tools
  TToolPane pane_;
  QListWidget* lbList = nullptr;
  QLineEdit* edTask = nullptr;
  QLabel* laMode = nullptr;
  QLineEdit* edFrom = nullptr;
  QLineEdit* edTo = nullptr;
  QLabel* laInfo = nullptr;
  QPushButton* bbStart = nullptr;
  QPushButton* bbShortcut = nullptr;
  QPushButton* bbSchedule = nullptr;
  bool filling_ = false;
};

class TToolPages : public QWidget {
 public:
  // State and Program (may be nullptr: no log is shown) must outlive the page.
  TToolPages(TMainState& state, TLogRequests* program, QWidget* parent);
  ~TToolPages() override;

  // Sub-page Kind shown and filled (ShowRestorePage and kin).
  bool ShowSubPage(TTaskKind kind);
  TToolSubPage& Sub(TTaskKind kind) { return *sub_[kind]; }
  TTaskKind Shown() const;
  // "sbViewLog": the log of the shown sub-page's current task.
  void ViewLogClick();

 private:
  TMainState& state_;
  // What the page asks of the program (the log viewer).
  TLogRequests* const program_;
  QStackedWidget* pcTools = nullptr;
  TKtSpeedButton* sbKind[3] = {};
  TToolSubPage* sub_[3] = {};
  QPushButton* sbViewLog = nullptr;
};
