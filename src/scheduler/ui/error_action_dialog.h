#pragma once
// "Subsequent action": the errors after which the action that follows a run
// (shut down, log off ...) is left out, as the bits of the command line's
// "erractions" value. Controls: the group "gbSettings" with "cbErr1",
// "cbErr2", "cbErr4", "cbErr8", "cbErr16", "OKBtn", "CancelBtn". Interface
// thread only.
#include <QPoint>
#include <QString>

#include "widgets/common_dialog.h"

class QCheckBox;
class QGroupBox;

class TErrorActionDialog : public TCommonDialog {
 public:
  explicit TErrorActionDialog(QWidget* parent = nullptr);

  // At APos; SubAction names the action ("Shutdown"). True on OK, and only
  // then is CheckMask changed: to the bits of the checked boxes alone.
  bool Execute(QPoint aPos, const QString& subAction, int& checkMask);

 private:
  QGroupBox* gbSettings;
  QCheckBox* boxes_[5];
};

bool SelectErrorActions(QPoint aPos, const QString& subAction, int& checkMask);
