#pragma once
// The small dialogs of the source-selection pages: a folder with placeholders
// (TPhDirDialog), a folder's files to look at (TShowFilesDialog) and the
// files of a files-only entry (TSelectFilesDialog). Each procedure creates
// its dialog, runs it and frees it. Interface thread only.
#include <QPoint>
#include <QString>
#include <QStringList>

#include "widgets/common_dialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class QTreeWidget;
class TTextFilter;

// "Select directory to be backed up": "edFolder", "laHint", "bbDirMode",
// "bbPlaceholder", "OKBtn", "CancelBtn".
class TPhDirDialog : public TCommonDialog {
 public:
  explicit TPhDirDialog(QWidget* parent = nullptr);
  // Placed at APos; Dir changes on OK only.
  bool Execute(QPoint aPos, const QString& aCaption, QString& dir);
  // Fills the window as Execute does, without running it.
  void Prepare(QPoint aPos, const QString& aCaption, const QString& dir);
  void bbDirModeClick();
  void bbPlaceholderClick();

  QLineEdit* edFolder;
  QLabel* laHint;
  QToolButton *bbDirMode, *bbPlaceholder;

 private:
  int designHeight_ = 0;
};

// The files of a folder: "pnTop" (the current folder), "lvFiles" (its
// folders and files), "btnDirUp", "OKBtn". The view never leaves the folder
// it was opened with.
class TShowFilesDialog : public TCommonDialog {
 public:
  explicit TShowFilesDialog(QWidget* parent = nullptr);
  // False with the error "Directory not found" when Dir is missing; else the
  // window is filled (and with Modal shown until closed).
  bool Show(const QString& aTitle, const QString& dir, bool modal = true);
  // Opens the subfolder Name of the current folder.
  void OpenFolder(const QString& name);
  void btnDirUpClick();
  const QString& CurrentDir() const { return current_; }

  QLabel* pnTop;
  QTreeWidget* lvFiles;
  QToolButton* btnDirUp;

 private:
  void ShowCurrent();

  QString root_, current_;  // both with a trailing delimiter
};

// "Files to be backed up": "lePath", "FileListBox", "lbFiles", "btnAdd",
// "btnRemove", "cbInvert", "OKBtn", "CancelBtn".
class TSelectFilesDialog : public TCommonDialog {
 public:
  explicit TSelectFilesDialog(QWidget* parent = nullptr);
  // A negative X or Y of APos centres the dialog on the main window. AFilter
  // changes on OK only.
  bool Execute(QPoint aPos, const QString& dir, TTextFilter& aFilter);
  void Prepare(QPoint aPos, const QString& dir, const TTextFilter& aFilter);
  // The chosen names and mode into AFilter.
  void Store(TTextFilter& aFilter) const;
  void btnAddClick();
  void btnRemoveClick();

  QLineEdit* lePath;
  QListWidget *FileListBox, *lbFiles;
  QToolButton *btnAdd, *btnRemove;
  QCheckBox* cbInvert;
};

bool SelectSourceDir(QPoint aPos, const QString& aCaption, QString& dir);
void ShowDirFiles(const QString& aTitle, const QString& dir);
bool SelectFilesAt(QPoint aPos, const QString& dir, TTextFilter& aFilter);
// SelectFilesAt centred on the main window.
bool SelectFiles(const QString& dir, TTextFilter& aFilter);
