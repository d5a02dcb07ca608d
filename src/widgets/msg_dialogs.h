#pragma once
// Message boxes from Qt's standard message box: a title, a message, the
// kind's icon, a set of standard buttons, an optional self-closing delay;
// they stay on top. Interface thread only.
#include <QPoint>
#include <QString>

#include "engine/core/modal_result.h"
#include "widgets/show_message_dlg.h"

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
// A set of TMsgDlgBtn: bit N for the button N.
using TMsgDlgButtons = unsigned short;
constexpr TMsgDlgButtons MsgButtons(std::initializer_list<TMsgDlgBtn> buttons) {
  TMsgDlgButtons set = 0;
  for (TMsgDlgBtn b : buttons) set = TMsgDlgButtons(set | (1u << b));
  return set;
}

// The translated title of a kind ("Warning", "Error", "Information",
// "Confirm"); empty for mtCustom.
QString KindTitle(TMsgDlgType dlgType);

// AText is the whole message, bars included; the title is ATitle, or the
// kind's when it is empty. The box is at least as wide as its title.
// Delay > 0: the box closes by itself after Delay seconds with mrOk. The
// object name of the box is "MessageBoxDialog".
TModalResult MessageBoxDialog(const QString& aTitle, const QString& aText, TMsgDlgType dlgType, TMsgDlgButtons buttons,
                              TMsgDlgBtn defaultButton, QPoint aPos, int delay, TDefaultMonitor aMonitor);
// The default button: OK when in the set, else Yes when in the set, else Retry.
TMsgDlgBtn DefaultButtonOf(TMsgDlgButtons buttons);
TModalResult MessageBoxButtons(const QString& aTitle, const QString& aText, TMsgDlgType dlgType, TMsgDlgButtons buttons,
                               QPoint aPos, int delay, TDefaultMonitor aMonitor);
TModalResult ErrorMessageBoxAt(QPoint aPos, const QString& aTitle, const QString& aText,
                               TDefaultMonitor aMonitor = dmActiveForm);
TModalResult ErrorMessageBox(const QString& aTitle, const QString& aText, TDefaultMonitor aMonitor = dmActiveForm);
