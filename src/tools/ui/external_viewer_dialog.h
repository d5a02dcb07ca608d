#pragma once
// "Select external programs": the viewer and the comparison program of the
// confirmation list. Controls: "edViewer" with "btViewer", "edCompare" with
// "btCompare", "edOptions", "OKBtn" and "CancelBtn". Interface thread only.
#include "widgets/common_dialog.h"

class QLineEdit;

class TExternalViewerDialog : public TCommonDialog {
 public:
  explicit TExternalViewerDialog(QWidget* parent = nullptr);

  // Shows the three texts; on OK copies them back and returns true.
  bool Execute(QString& viewProg, QString& compProg, QString& compOpt);
  // A comparison program chosen in the file dialog: it replaces the field,
  // and its options become the preset that goes with it.
  void CompareProgChosen(const QString& program);

 private:
  // A file dialog offering folders and executable files, starting in the
  // folder of Current or else the program's folder; empty when cancelled.
  QString ChooseProgram(const QString& title, const QString& current);

  QLineEdit* edViewer;
  QLineEdit* edCompare;
  QLineEdit* edOptions;
};

// Runs the dialog on the three texts; true on OK.
bool SelectExternalPrograms(QString& viewProg, QString& compProg, QString& compOpt);
