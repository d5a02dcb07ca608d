#pragma once
// The message window: a message with a kind icon and up to three buttons, or
// a self-closing hint without buttons. Each procedure creates the window,
// runs it modally, frees it and returns the modal result (mrNone for an
// empty text). Controls carry these object names: "imgIcon", "stInfo",
// "btLeft", "btCenter", "btClose", "Timer". Interface thread only.
#include <QDialog>
#include <QPoint>
#include <QString>

#include "engine/core/modal_result.h"
#include "foundation/window_placement.h"
#include "widgets/svg_icons.h"

class QLabel;
class QTimer;
class TKtButton;

enum TMsgDialogType {
  mdtInformation,
  mdtWarning,
  mdtError,
  mdtConfirm,
  mdtConfirmError,
  mdtConfirmRetry,
  mdtConfirmCancel,
  mdtConfirmYesNo,
  mdtCustom
};
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp, mbClose };
// The monitor a centred window is shown on; Qt keeps a dialog on the screen of
// its parent, so every value behaves alike here.
enum TDefaultMonitor { dmDesktop, dmPrimary, dmMainForm, dmActiveForm };

// Milliseconds until a self-closing window closes: Delay seconds, or 2 s plus
// 120 ms per UTF-16 unit of the message when Delay is 0 or less.
int MessageTimerInterval(int delay, const QString& message);

class TShowMsgDialog : public QDialog {
 public:
  explicit TShowMsgDialog(QWidget* parent = nullptr);
  // The whole of AText is the message, bars included: a title comes only as
  // ATitle (the kind's when empty), never from a text that may hold data.
  TModalResult Execute(QPoint aPos, const QString& aText, int delay, TMsgDialogType dlgType, TMsgDlgBtn defaultButton,
                       TDefaultMonitor aMonitor, const QString& aTitle = QString());

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void reject() override;  // the close box

 private:
  void SetButton(TKtButton* button, const QString& caption, const QString& glyph, TModalResult result, bool isDefault);
  void FitToMessage();
  // The form sees keys before its controls; true when the key closed the window.
  bool HandleKey(const QKeyEvent* key);

  QLabel* imgIcon;
  QLabel* stInfo;
  TKtButton* btLeft;
  TKtButton* btCenter;
  TKtButton* btClose;
  QTimer* Timer;
  TSVGIconItems imlGlyphs;
  TSVGIconItems imlIcons;
  bool RunTimer = false;
  TMsgDialogType FDlgType = mdtInformation;
  QString FCaption;
};

TModalResult ShowMessageDialog(QPoint aPos, const QString& aText, int delay, TMsgDialogType dlgType,
                               TMsgDlgBtn defaultButton, TDefaultMonitor aMonitor, const QString& aTitle = QString());
TModalResult MessageDialog(const QString& aText, TMsgDialogType dlgType);
TModalResult ErrorDialog(const QString& aText, int delay = 0);
TModalResult ErrorDialogAt(QPoint aPos, const QString& aText, TDefaultMonitor aMonitor = dmActiveForm);
TModalResult InfoDialog(const QString& aText, int delay = 0);
TModalResult InfoDialogAt(QPoint aPos, const QString& aText, TDefaultMonitor aMonitor = dmActiveForm);
bool ConfirmDialog(const QString& aText);
bool ConfirmDialogAt(QPoint aPos, const QString& aText, TMsgDlgBtn defaultButton = mbYes,
                     TDefaultMonitor aMonitor = dmActiveForm);
// True for Cancel, Escape or the close box.
bool ConfirmCancelDialog(const QString& aText);
bool ConfirmErrorDialogAt(QPoint aPos, const QString& aText, TMsgDlgBtn defaultButton = mbYes,
                          TDefaultMonitor aMonitor = dmActiveForm);
bool ConfirmRetryDialog(const QString& aText);
bool ConfirmRetryDialogAt(QPoint aPos, const QString& aText, TMsgDlgBtn defaultButton = mbYes,
                          TDefaultMonitor aMonitor = dmActiveForm);
TModalResult ConfirmYesNoDialogAt(QPoint aPos, const QString& aText, TMsgDlgBtn defaultButton = mbYes,
                                  TDefaultMonitor aMonitor = dmActiveForm);

// F11 help: the focused control's hint (for an edit its placeholder text, else
// its tool tip) in a self-closing message window; false when there is none.
bool ShowFocusedControlHint(QWidget* form);
