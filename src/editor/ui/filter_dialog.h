#pragma once
// "Text filter dialog": the mode, text and kind of a name filter, with a
// history of filter texts kept in a section of the program INI. Controls: the
// group "gbFilter" with "IncMaskBtn", "ExcMaskBtn", "NoMaskBtn", "lbMask" and
// the combo "cbFilter", the group "rgEval" ("rbEvalOr", "rbEvalAnd"),
// "btnEditMask", "RegExpCB", "OKBtn", "CancelBtn". Its rules are in
// editor/filter_rules.h. Interface thread only.
#include <QPoint>
#include <QString>

#include "editor/filter_rules.h"
#include "widgets/common_dialog.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;

class TFilterDialog : public TCommonDialog {
 public:
  explicit TFilterDialog(QWidget* parent = nullptr);
  // Saves the history where LoadFromIni named it.
  ~TFilterDialog() override;

  void LoadFromIni(const QString& iniName, const QString& iniSection);
  // True on OK; AFilter changes only then.
  bool Execute(QPoint aPos, const QString& titel, const QString& desc, bool showRegular, bool showListBtn,
               TTextFilter& aFilter);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void UpdateControls();
  void ShowText();
  void ModeClick(int id);
  void RegExpClick();
  void EvalClick();
  void EditMaskClick();
  void HistoryChosen(int index);
  void OkClick();

  QGroupBox* gbFilter;
  QButtonGroup* modes_;
  QLabel* lbMask;
  QComboBox* cbFilter;
  QGroupBox* rgEval;
  QRadioButton* rbEvalOr;
  QRadioButton* rbEvalAnd;
  TKtButton* btnEditMask;
  QCheckBox* RegExpCB;
  TFilterRules rules_;
  TTextFilter* FFilter = nullptr;
  bool updating_ = false;
};

// At APos (MainFormCenterPos: centred on the main window); true on OK. The
// history is kept in the section "FileFilter" of the program INI IniName
// (empty: none kept).
bool EditTextFilterAt(QPoint aPos, const QString& titel, const QString& desc, bool showRegular, bool showListBtn,
                      TTextFilter& aFilter, const QString& iniName);
bool EditTextFilter(const QString& titel, const QString& desc, bool showRegular, bool showListBtn,
                    TTextFilter& aFilter, const QString& iniName);
