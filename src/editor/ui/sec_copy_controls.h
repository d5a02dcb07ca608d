#pragma once
// Controls the security-copy naming dialogs share: placeholder buttons that
// append their code to an edit, a number field with its up/down, the file
// suffix row and the location group. Interface thread only.
#include <QString>

class QBoxLayout;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;
class QWidget;
class TNumUpDown;
class TRangeEdit;

// A button named Name showing Code with the tool tip Hint (translated with the
// dialog); a click appends Code to Edit and puts the caret at its end.
QToolButton* AddPlaceholderButton(QWidget* parent, QBoxLayout* row, const char* name, const QString& code,
                                  const char* hint, QLineEdit* edit);
// A range field Name (Min to Max) and its up/down NameUpDown, side by side in Row.
TRangeEdit* AddCounter(QWidget* parent, QBoxLayout* row, const char* name, const char* upDownName, int min, int max,
                       TNumUpDown*& upDown);

// The group "gbFiles" titled Title: "Filename suffix:" with "edtSuffix" and
// the placeholder buttons "btnFileDate", "btnBuDate", "btnBuTime".
struct TSuffixRow {
  QGroupBox* Group;
  QLineEdit* Suffix;
  QToolButton* FileDate;
  QToolButton* BuDate;
  QToolButton* BuTime;
};
TSuffixRow AddSuffixRow(QWidget* parent, const char* title);

// The group "gbLocation" titled Title: "rbOrg", "rbDir", "rbSepDir", "rbRoot"
// (ids in TSecLocation order), "cbUseBuDate" when asked for, "cbSepDrives",
// and "laDir" with "edPrefix" and the read-only "edtDir".
struct TLocationGroup {
  QGroupBox* Group;
  QButtonGroup* Buttons;
  QRadioButton* Org;
  QRadioButton* Dir;
  QRadioButton* SepDir;
  QRadioButton* Root;
  QCheckBox* UseBuDate = nullptr;
  QCheckBox* SepDrives;
  QLabel* DirLabel;
  QLineEdit* Prefix;
  QLineEdit* DirText;
};
TLocationGroup AddLocationGroup(QWidget* parent, const char* title, bool useBuDate);
