/*
 * Asks for confirmation before source files are deleted and lets the user choose which empty
 * directories go too. The two choices travel as bits of one integer, which sets the check boxes on
 * opening and is rebuilt from them on "Yes". ConfirmSourceDeleteDialog creates the dialog for a
 * single question.
 */
#include "editor/ui/confirm_delete_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "foundation/translation.h"
#include "widgets/common_dialog.h"
#include "widgets/form_placement.h"
#include "widgets/kt_buttons.h"

namespace {

class TConfirmDeleteDialog : public TCommonDialog {
 public:
  explicit TConfirmDeleteDialog(QWidget* parent) : TCommonDialog(parent, {"ok", "cancel"}) {
    setObjectName(QStringLiteral("ConfirmDeleteDialog"));
    auto* l = new QVBoxLayout(this);
    auto* text = new QLabel(N_("Files will be deleted at source after backup!"), this);
    text->setObjectName(QStringLiteral("laText"));
    auto* question = new QLabel(N_("Are you sure you wish to do this?"), this);
    question->setObjectName(QStringLiteral("laQuestion"));
    cbDeleteDirs = new QCheckBox(N_("Delete also empty subdirectories at source"), this);
    cbDeleteDirs->setObjectName(QStringLiteral("cbDeleteDirs"));
    cbDelRootDir = new QCheckBox(N_("Delete also empty root directories at source"), this);
    cbDelRootDir->setObjectName(QStringLiteral("cbDelRootDir"));
    for (QWidget* w : {static_cast<QWidget*>(text), static_cast<QWidget*>(question),
                       static_cast<QWidget*>(cbDeleteDirs), static_cast<QWidget*>(cbDelRootDir)})
      l->addWidget(w);
    l->addLayout(AddOkCancelRow());
    l->setSizeConstraint(QLayout::SetFixedSize);
    FinishCreate();
    // The row is built as OK and Cancel, so the captions are replaced after FinishCreate, with
    // texts already translated by Tr. The object names stay, and Execute still tests for mrOk.
    findChild<QAbstractButton*>(QStringLiteral("OKBtn"))->setText(Tr("Yes"));
    findChild<QAbstractButton*>(QStringLiteral("CancelBtn"))->setText(Tr("No"));
  }

  bool Execute(const QString& titel, int& delDirs) {
    setWindowTitle(titel);
    cbDeleteDirs->setChecked(delDirs & 1);
    cbDelRootDir->setChecked(delDirs & 2);
    PlaceAt(MainFormCenterPos);
    // Returning here on "No" leaves delDirs as the caller passed it.
    if (RunModal() != mrOk) return false;
    // The value is built anew, not merged: opening with 3 and unticking the first box gives 2, and
    // bits above bit 1 are not carried over.
    delDirs = (cbDeleteDirs->isChecked() ? 1 : 0) | (cbDelRootDir->isChecked() ? 2 : 0);
    return true;
  }

 private:
  QCheckBox* cbDeleteDirs;
  QCheckBox* cbDelRootDir;
};

}  // namespace

bool ConfirmSourceDeleteDialog(const QString& titel, int& delDirs) {
  TConfirmDeleteDialog dialog(QApplication::activeWindow());
  return dialog.Execute(titel, delDirs);
}
