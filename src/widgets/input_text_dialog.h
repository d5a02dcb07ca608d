#pragma once
// One line of text with a history of earlier entries and, on demand, the
// character table for characters the keyboard lacks. Controls:
// "Descriptor", "TextFeld" (an editable combo box), "CharTabBtn", "OKBtn",
// "CancelBtn". Interface thread only.
#include <QPoint>
#include <QString>
#include <QStringList>

#include "widgets/common_dialog.h"

class QComboBox;
class QLabel;

class TInputTextDialog : public TCommonDialog {
 public:
  explicit TInputTextDialog(QWidget* parent = nullptr);
  // Writes the history back when LoadFromIni named a file and a section.
  ~TInputTextDialog() override;

  // True on OK with AText set and added in front of the history.
  bool Execute(QPoint aPos, const QString& titel, const QString& desc, bool showTable, const QString& aFontName,
               QString& aText);
  void LoadFromIni(const QString& aIniName, const QString& aIniSection);
  // The combo's entries (Sorted keeps them in order).
  void SetHistory(const QStringList& items, bool sorted);
  QStringList History() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CharTabBtnClick();

  QLabel* Descriptor;
  QComboBox* TextFeld;
  TKtButton* CharTabBtn;
  QString FIniName;
  QString FIniSection;
  bool FSorted = false;
  int defWidth;
};

// HistList, when given, fills the history; on OK it receives the history with
// the new text in it. Cancel leaves AText and HistList as they are.
bool InputTextWithHistory(QPoint aPos, const QString& titel, const QString& desc, bool showTable,
                          const QString& aFontName, QStringList* histList, bool sorted, QString& aText);
bool InputText(QPoint aPos, const QString& titel, const QString& desc, bool showTable, QString& aText);
