#pragma once
// The information dialog (a message sized to its text with an optional extra
// button), the update offer with its self-closing timer, the date dialog of
// a fixed or relative date, and the splash window of the start. Interface
// thread only.
#include <QPoint>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "engine/core/modal_result.h"
#include "program/vk_settings.h"
#include "widgets/common_dialog.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QRadioButton;
class QSpinBox;
class QStackedWidget;

// Controls: "lbInfo", "btnExtra" (mrYes), "btnClose" (mrCancel).
class TShowInfoDialog : public TCommonDialog {
 public:
  explicit TShowInfoDialog(QWidget* parent = nullptr);
  // Pos with both coordinates negative: centred over the main window; else
  // its top-left corner, or its bottom-right corner with BottomRight, kept
  // in the work area.
  void Show(const QString& title, const QString& infoText, const QString& buttonText, QPoint pos, bool bottomRight,
            bool showButton);
  // Place gives the top-left corner for the window's frame size.
  void Show(const QString& title, const QString& infoText, const QString& buttonText,
            const std::function<QPoint(QSize)>& place, bool showButton);

 private:
  QLabel* lbInfo;
  QWidget* btnExtra;
};

// mrYes for the extra button, mrCancel for "Close".
TModalResult ShowInfoDialog(const QString& title, const QString& infoText, const QString& buttonText, QPoint pos,
                            bool bottomRight, bool showButton);
TModalResult ShowInfoDialog(const QString& title, const QString& infoText, const QString& buttonText,
                            const std::function<QPoint(QSize)>& place, bool showButton);
// The information dialog of this call, while one is open (nullptr otherwise).
QWidget* CurrentInfoDialog();

// Controls: "lbVersion", "cbClean", "rbHash0".."rbHash2", "btnYes" (mrYes),
// "btnNo" (mrNo), "btnLater" (mrCancel), the timer "tmAutoClose".
class TUpdateDialog : public TCommonDialog {
 public:
  explicit TUpdateDialog(QWidget* parent = nullptr);
  TModalResult Execute(const QString& version, bool showNeg, bool autoClose, bool& cleanDownload, int& checkHash);

 private:
  QLabel* lbVersion;
  QWidget* btnNo;
  QCheckBox* cbClean;
  QButtonGroup* rgHash;
  QTimer autoClose_;
};

// mrYes "Yes", mrNo "No" (only with ShowNeg), mrCancel "Later", also when the
// dialog closed itself 10 s after it opened (AutoClose). CleanDownload and
// CheckHash change only on mrYes.
TModalResult ShowUpdateDialog(const QString& version, bool showNeg, bool autoClose, bool& cleanDownload,
                              int& checkHash);
// Brings an open update dialog to the front when it is the active window.
void BringUpdateDialogToFront();

// Controls: "rbFixed", "rbRelative", "pcDate" (pages "tsFixed",
// "tsRelative"), "dtpDate", "edCount", "cbUnit", "lbRelDate", "OKBtn",
// "CancelBtn".
class TSelectDateDialog : public TCommonDialog {
 public:
  explicit TSelectDateDialog(QWidget* parent = nullptr);
  bool Execute(QPoint pos, const QString& title, TDateSelection& dateSel);

 private:
  void ShowRelativeDate();
  void UpdateCountHint();

  QRadioButton *rbFixed, *rbRelative;
  QStackedWidget* pcDate;
  QDateEdit* dtpDate;
  QSpinBox* edCount;
  QComboBox* cbUnit;
  QLabel* lbRelDate;
};

// True on OK; DateSel changes only then.
bool SelectDate(QPoint pos, const QString& title, TDateSelection& dateSel);

// The splash window: borderless, centred on the primary screen, the logo
// and the labels "lbVersion", "lbCopyright", "lbHint". ShowMsg shows and
// paints it at once; the start closes it at its dispatch.
class TStartScreen : public QWidget {
 public:
  TStartScreen();
  void ShowMsg(const QString& version, const QString& copyright, const QString& hint);

 private:
  QLabel *lbVersion, *lbCopyright, *lbHint;
};
