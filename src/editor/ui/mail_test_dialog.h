#pragma once
// "Mail delivery status": the result of a test mail with the SMTP protocol
// log, which the user can open or delete. Controls: "imgIcon", "lbText", the
// group "gbLog" with "btnShow" and "btnDelete", "OKBtn". Created on first use
// and kept. Interface thread only.
#include <QPointer>
#include <QString>

#include "widgets/common_dialog.h"
#include "widgets/msg_dialogs.h"

class QLabel;

class TMailTestDialog : public TCommonDialog {
 public:
  explicit TMailTestDialog(QWidget* parent = nullptr);
  // Shows AText beside the picture of DlgType (none for mtCustom), modally.
  void Execute(const QString& aText, const QString& aLogFile, TMsgDlgType dlgType);

 private:
  void ShowClick();
  void DeleteClick();
  void UpdateButtons();

  QLabel* imgIcon;
  QLabel* lbText;
  TKtButton* btnShow;
  TKtButton* btnDelete;
  TSVGIconItems imlIcons;
  QString logFile_;
};

void ShowMailTestLog(const QString& aCaption, const QString& aLogFile, TMsgDlgType dlgType);
