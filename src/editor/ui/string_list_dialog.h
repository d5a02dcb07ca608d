#pragma once
// The list window: a list of texts under a description, shown modally with a
// status line and a "Close" button, or without modality as the live list of
// errors that a run appends to. One window object, created on first use and
// kept until the program ends. Controls: "laDesc", "lbList", "paBottom" with
// "laStatus" and "CloseBtn". Interface thread only.
#include <QPoint>
#include <QString>
#include <QStringList>

#include "editor/status_list_place.h"
#include "widgets/common_dialog.h"

class QLabel;
class QListWidget;
class QWidget;

class TShowStringListDialog : public TCommonDialog {
 public:
  explicit TShowStringListDialog(QWidget* parent = nullptr);

  // Modal at APos (a position value of form_placement.h) with a copy of StrList.
  void Execute(QPoint aPos, const QString& titel, const QString& desc, const QStringList& strList,
               const QString& status = QString());
  // Without modality, empty, without the bottom panel and title-bar buttons, at Pos.
  void ShowList(TStatusListPos pos, const QString& titel, const QString& desc);
  void AddListItem(const QString& text);
  void CloseList();
  QStringList Items() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* laDesc;
  QListWidget* lbList;
  QWidget* paBottom;
  QLabel* laStatus;
};

void ShowStringListModal(QPoint aPos, const QString& titel, const QString& desc, const QStringList& strList,
                         const QString& status = QString());
void OpenStringListWindow(TStatusListPos aPos, const QString& titel, const QString& desc);
// Both do nothing while the window object was never created.
void AddStringListItem(const QString& text);
void CloseStringListWindow();
// The window object; nullptr before its first use.
TShowStringListDialog* StringListWindow();
