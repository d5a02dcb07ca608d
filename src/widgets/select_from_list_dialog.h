#pragma once
// A list of strings from which the user picks one or several, and which the
// user may edit when asked: add, change, remove, remove all, reset to a
// default list, reorder. Controls: "lbxStringList", "lbDesc", "lbHint",
// "gbxEdit" with "btnInsert", "btnDelete", "btnEdit", "btnDefault",
// "btnDelAll"; "gbxMove" with "UpBtn", "DownBtn"; "OKBtn", "btnPrompt",
// "CancelBtn". Interface thread only.
#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>

#include "foundation/string_utils.h"
#include "widgets/common_dialog.h"

class QGroupBox;
class QLabel;
class QListWidget;

enum TSelectOption { soPrompt, soEdit, soOrder, soMulti, soDelAll, soNoConfirm };
using TSelectOptions = unsigned;  // bit N for the option N
constexpr TSelectOptions SelectOptions(std::initializer_list<TSelectOption> options) {
  TSelectOptions set = 0;
  for (TSelectOption o : options) set |= 1u << o;
  return set;
}
// False rejects an entry the user typed.
using TCheckEntry = std::function<bool(const QString&)>;

// AText of a confirmed choice: no selection gives an empty text; with several
// allowed the selected entries in list order joined by "|".
QString SelectedItemsText(const QStringList& selected, bool multi);

class TSelectFromListDialog : public TCommonDialog {
 public:
  explicit TSelectFromListDialog(QWidget* parent = nullptr);

  // SList changes only with soEdit, AText only when not cancelled. Returns
  // mrOk, mrYes for Prompt, or mrCancel.
  TModalResult Execute(QPoint aPos, const QString& titel, const QString& desc, const QString& hint,
                       TSelectOptions options, int aCols, TTextChange convert, const QString& def, QStringList& sList,
                       QString& aText, bool showCancel, const TCheckEntry& checkEntry);
  bool Select(QPoint aPos, const QString& titel, const QString& desc, const QString& hint, TSelectOptions options,
              int aCols, TTextChange convert, const QString& def, QStringList& sList, QString& aText, bool showCancel,
              const TCheckEntry& checkEntry);
  // The list as delimited text with the delimiter ADel and quote AQuote; it
  // comes back sorted, without duplicates (ignoring case).
  bool SelectDelimited(QPoint aPos, const QString& titel, const QString& desc, const QString& hint, int aCols,
                       const QString& def, QString& listText, QChar aDel, QChar aQuote);
  TModalResult SelectPrompt(QPoint aPos, const QString& titel, const QString& desc, const QString& hint, bool prompt,
                            QStringList& sList, QString& aText);
  void Show(QPoint aPos, const QString& titel, const QString& desc, const QString& hint, int aCols,
            QStringList& sList);

 private:
  void AddClick();
  void EditItem(QPoint pos, bool check);
  void DeleteClick();
  void DelAllClick();
  void DefaultClick();
  void Move(bool up);
  bool Confirmed(const QString& question, QPoint pos);
  // False (with the error shown) when the entry check rejects Text.
  bool Accepts(const QString& text);

  QListWidget* lbxStringList;
  QGroupBox* gbxEdit;
  QGroupBox* gbxMove;
  QLabel* lbHint;
  QLabel* lbDesc;
  TKtButton* btnInsert;
  TKtButton* btnDelete;
  TKtButton* btnEdit;
  TKtButton* btnDefault;
  TKtButton* btnDelAll;
  TKtButton* UpBtn;
  TKtButton* DownBtn;
  TKtButton* OKBtn;
  TKtButton* btnPrompt;
  TKtButton* CancelBtn;
  bool FEdit = false;
  bool FNoConfirm = false;
  QString FText;
  QString DefDelimitedText;
  TCheckEntry FCheckEntry;
};

bool SelectFromList(QPoint aPos, const QString& titel, const QString& desc, const QString& hint,
                    TSelectOptions options, int aCols, TTextChange convert, const QString& def, QStringList& sList,
                    QString& aText);
