#pragma once
// A sizeable tool window in which the user removes, edits and reorders the
// entries of a history list. The list is edited in a copy; the caller's list
// changes only on OK. Controls: "lbDesc", "lbxStringList", "gbxMove" with
// "UpBtn" and "DownBtn", "btnEdit", "btnDelete", "OKBtn", "CancelBtn".
// Interface thread only.
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "widgets/common_dialog.h"

class QGroupBox;
class QLabel;
class QListWidget;

class TEditHistListDialog : public TCommonDialog {
 public:
  explicit TEditHistListDialog(QWidget* parent = nullptr);
  // HObjects, when given, holds one value per entry of HList that moves with
  // its entry. On OK AIndex becomes the current entry (AEdit) or the new place
  // of the entry it named (-1 when that entry was removed).
  bool Execute(QPoint aPos, const QString& titel, const QString& desc, QStringList& hList, QList<QVariant>* hObjects,
               bool aDelete, bool aEdit, int& aIndex);

 private:
  void DeleteClick();
  void EditClick();
  void Move(bool up);

  QLabel* lbDesc;
  QListWidget* lbxStringList;
  QGroupBox* gbxMove;
  TKtButton* UpBtn;
  TKtButton* DownBtn;
  TKtButton* btnEdit;
  TKtButton* btnDelete;
};

bool EditHistoryListEx(QPoint aPos, const QString& titel, const QString& desc, QStringList& hList,
                       QList<QVariant>* hObjects, bool aDelete, bool aEdit, int& aIndex);
// Removing allowed, editing not, nothing preselected.
bool EditHistoryList(QPoint aPos, const QString& titel, const QString& desc, QStringList& hList);
