#pragma once
// The start dialog, which summarises a backup task file started from outside
// the main window and asks what to do with it, and the immediate-start
// dialog of the notification menu. Interface thread only.
#include <QPoint>
#include <QString>
#include <functional>

#include "desktop/start_summary.h"
#include "engine/core/modal_result.h"
#include "widgets/common_dialog.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;

// Controls: "lbTask", the status icons "imgMode", "imgSched", "imgAuto",
// "imgExt", "imgMail", "imgSec", the memo "mmComment", "edDest", "lbMethod",
// "lbMode", "lbLast", and the buttons "btnStart" (mrOk), "btnEdit" (mrYes),
// "btnMain" (mrNo), "btnCancel".
class TStartDialog : public TCommonDialog {
 public:
  explicit TStartDialog(QWidget* parent = nullptr);
  // Fills the dialog from Summary; the form is shown by RunModal. SchedIndex
  // is the folder position of a scheduled task that runs the file (-1: none).
  void Show(const QString& title, const QString& taskName, const TStartSummary& summary, int schedIndex = -1);

 private:
  QLabel* lbTask;
  QLabel *imgMode, *imgSched, *imgAuto, *imgExt, *imgMail, *imgSec;
  QPlainTextEdit* mmComment;
  QLineEdit* edDest;
  QLabel *lbMethod, *lbMode, *lbLast;
  TSVGIconItems images_;
};

// mrOk "Start backup", mrYes "Edit", mrNo "Control Panel", mrCancel "Cancel";
// a missing task file is shown as an error and gives mrCancel without the
// dialog. FindSchedule gives the automatic icon, SchedIndex (with the main
// window) the scheduler icon.
TModalResult ShowStartDialog(const QString& title, const QString& taskName, const TFindSchedule& findSchedule,
                             const std::function<int(const QString& taskName)>& schedIndex = {});

// Controls: "btnOk" (mrOk), "btnStandby" (mrYes), "btnHibernate" (mrNo),
// "btnCancel".
class TStartImmDialog : public TCommonDialog {
 public:
  explicit TStartImmDialog(QWidget* parent = nullptr);
  // Up and left of Pos, inside the work area; caption with TaskName.
  void Place(QPoint pos, const QString& taskName);
};

// mrOk "Perform backup", mrYes "... then standby", mrNo "... then
// hibernate", mrCancel "Cancel".
TModalResult ShowStartImmDialog(QPoint pos, const QString& taskName);
