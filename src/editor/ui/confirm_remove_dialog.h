#pragma once
// "Confirmation" of removing a source folder from a task, with the offer to
// delete what earlier runs backed up from it. Controls: "imgIcon",
// "laCaption", "laSDir", "laMsg", "laDDir", "cbConfirm", "OKBtn" ("Yes"),
// "CancelBtn" ("No"). Interface thread only.
#include <QPoint>
#include <QString>

#include "widgets/common_dialog.h"

class QCheckBox;
class QLabel;

class TConfirmDelDirDialog : public TCommonDialog {
 public:
  explicit TConfirmDelDirDialog(QWidget* parent = nullptr);
  // mrYes: "Yes" with the box ticked; mrNo: "Yes" after the box was
  // unticked again; mrOk: "Yes" with the box never touched; mrCancel: "No".
  TModalResult Execute(QPoint aPos, const QString& sDir, const QString& dDir);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowFolders();

  QLabel* laSDir;
  QLabel* laDDir;
  QCheckBox* cbConfirm;
  QString sDir_, dDir_;
  TModalResult yes_ = mrOk;
};

// SDir: the source folder; DDir: the folder its backup is in.
TModalResult ConfirmRemoveSource(QPoint aPos, const QString& sDir, const QString& dDir);
