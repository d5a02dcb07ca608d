#pragma once
// A choice box whose buttons are made from a list of captions, with an
// optional check box. Controls: "imgIcon", "stCaption", "cbOption", and the
// buttons "Button0", "Button1", ... (the last is the cancel button). With a
// screen reader running the message is read first and no button has the focus.
// Interface thread only.
#include <QDialog>
#include <QFont>
#include <QPoint>
#include <QStringList>
#include <vector>

#include "widgets/msg_dialogs.h"
#include "widgets/svg_icons.h"

class QCheckBox;
class QLabel;
class QPushButton;

using TButtonArray = QStringList;

class TSelectDialog : public QDialog {
 public:
  explicit TSelectDialog(QWidget* parent = nullptr);
  // The index of the pressed caption button, + 256 when the check box is
  // checked; -1 for the cancel button, Escape or the close box; 0 for the
  // cancel button when there are no captions. PreSelection: bits 0 to 7 the
  // button with the focus, bit 8 the check box starts checked; -1 the cancel
  // button has the focus.
  int Execute(QPoint aPos, const QString& aTitle, const QString& aCaption, TMsgDlgType dlgType, bool boldCaption,
              const TButtonArray& aButtons, const QString& aOption, int buttonWidth, int preSelection,
              const QString& defaultButton);

 protected:
  void reject() override;

 private:
  void BuildLayout(const TButtonArray& captions, const QString& option, int buttonWidth, int preSelection,
                   const QString& defaultButton);

  QLabel* imgIcon;
  QLabel* stCaption;
  QCheckBox* cbOption;
  TSVGIconItems imlIcons;
  std::vector<QPushButton*> Buttons;
  int Selection = -1;
  bool ActiveScreenReader = false;
};

// True when a screen reader runs: Qt's accessibility is active or the
// desktop's accessibility bus says a screen reader is enabled.
bool ScreenReaderRunning();

int ShowSelectDialogAt(QPoint aPos, const QString& aTitle, const QString& aCaption, TMsgDlgType dlgType,
                       bool boldCaption, const TButtonArray& aButtons, const QString& aOption = QString(),
                       int buttonWidth = 0, int preSelection = 0, const QString& defaultButton = QString());
int ShowSelectDialog(const QString& aTitle, const QString& aCaption, TMsgDlgType dlgType, bool boldCaption,
                     const TButtonArray& aButtons, const QString& aOption = QString(), int buttonWidth = 0,
                     int preSelection = 0, const QString& defaultButton = QString());
