#pragma once
// Three small text inputs: several lines (free text or a comma list shown one
// item a line), one line, and one or two lines with an optional switch.
// Nothing passed by reference changes unless the user confirms with OK.
// Controls: memo "Descriptor", "Memo"; one line "Descriptor", "TextFeld";
// two lines "Rahmen", "Descriptor1", "TextFeld1", "Descriptor2", "Textfeld2",
// "Switch"; all "OKBtn", "CancelBtn". Interface thread only.
#include <QPoint>
#include <QString>

#include "widgets/common_dialog.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

class TMemoDialog : public TCommonDialog {
 public:
  explicit TMemoDialog(QWidget* parent = nullptr);
  bool Execute(QPoint aPos, const QString& titel, const QString& desc, QString& aText, bool useCommaText);

 private:
  QLabel* Descriptor;
  QPlainTextEdit* Memo;
};

class TInputStringDialog : public TCommonDialog {
 public:
  explicit TInputStringDialog(QWidget* parent = nullptr);
  bool Execute(QPoint aPos, const QString& titel, const QString& desc, QString& aText);

 private:
  QLabel* Descriptor;
  QLineEdit* TextFeld;
  int defWidth;
};

enum TSwitchMode { tsNotVis, tsOff, tsOn };

class TTextEingabe : public TCommonDialog {
 public:
  explicit TTextEingabe(QWidget* parent = nullptr);
  // A second text only with a non-empty Desc2; the switch unless TSw is tsNotVis.
  bool Execute(QPoint aPos, const QString& titel, const QString& desc1, const QString& desc2, const QString& swDesc,
               QString& aText, QString& bText, TSwitchMode& tsw);

 private:
  QFrame* Rahmen;
  QLabel* Descriptor1;
  QLineEdit* TextFeld1;
  QLabel* Descriptor2;
  QLineEdit* Textfeld2;
  QCheckBox* Switch;
};

// The comma text AText shown one item a line, written back as comma text.
bool EditCommaText(QPoint aPos, const QString& titel, const QString& desc, QString& aText);
// Free text; the lines come back joined with CR LF.
bool EditMemoText(QPoint aPos, const QString& titel, const QString& desc, QString& aText);
bool EditString(QPoint aPos, const QString& titel, const QString& desc, QString& aText);
bool EnterText(QPoint aPos, const QString& titel, const QString& desc1, QString& aText);
