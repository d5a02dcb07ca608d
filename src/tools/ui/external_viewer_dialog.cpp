/*
 * Lets the user name two external programs, one for viewing and one for comparing files, plus
 * options for the second. SelectExternalPrograms runs a modal TExternalViewerDialog on the
 * caller's three strings; Execute puts them into the fields and writes them back only after OK.
 * The two open buttons go through ChooseProgram, whose empty result on cancel leaves the field as
 * it was. A chosen comparison program also passes through CompareProgChosen, which replaces the
 * options with the preset for that program.
 */
#include "tools/ui/external_viewer_dialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QVBoxLayout>

#include "foundation/path_utils.h"
#include "foundation/program_identity.h"
#include "foundation/translation.h"
#include "tools/external_viewers.h"
#include "widgets/kt_buttons.h"

namespace {

// Folders and the files the user may run.
class TExecutableFilter : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;

 protected:
  // Folders pass whether or not they count as executable, so that the user can step down to a
  // program inside them. If the source model is not a QFileSystemModel, there is no file
  // information to judge by and the row is let through.
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    auto* model = qobject_cast<QFileSystemModel*>(sourceModel());
    if (!model) return true;
    const QFileInfo info = model->fileInfo(model->index(row, 0, parent));
    return info.isDir() || info.isExecutable();
  }
};

QLabel* Note(const char* text, QWidget* parent) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setWordWrap(true);
  return label;
}

}  // namespace

TExternalViewerDialog::TExternalViewerDialog(QWidget* parent) : TCommonDialog(parent, {"ok", "cancel", "doc-open"}) {
  setObjectName(QStringLiteral("ExternalViewerDialog"));
  setWindowTitle(N_("Select external programs"));
  auto* layout = new QVBoxLayout(this);

  auto* viewer = new QGroupBox(N_("External viewer:"), this);
  viewer->setObjectName(QStringLiteral("gbViewer"));
  auto* viewerRows = new QGridLayout(viewer);
  edViewer = new QLineEdit(viewer);
  edViewer->setObjectName(QStringLiteral("edViewer"));
  edViewer->setMinimumWidth(360);
  TKtSpeedButton* btViewer = AddSpeedButton(QStringLiteral("btViewer"), N_("Select external file viewer"),
                                            QStringLiteral("doc-open"));
  viewerRows->addWidget(edViewer, 0, 0);
  viewerRows->addWidget(btViewer, 0, 1);
  viewerRows->addWidget(
      Note(N_("Leave this field empty to open files with the desktop's default application for their type."), viewer),
      1, 0, 1, 2);
  layout->addWidget(viewer);

  auto* compare = new QGroupBox(N_("External program for file comparison:"), this);
  compare->setObjectName(QStringLiteral("gbCompare"));
  auto* compareRows = new QGridLayout(compare);
  edCompare = new QLineEdit(compare);
  edCompare->setObjectName(QStringLiteral("edCompare"));
  TKtSpeedButton* btCompare = AddSpeedButton(
      QStringLiteral("btCompare"), N_("Select external file-comparison program"), QStringLiteral("doc-open"));
  compareRows->addWidget(edCompare, 0, 0);
  compareRows->addWidget(btCompare, 0, 1);
  auto* optionsLabel = new QLabel(N_("Command line options for file comparison:"), compare);
  optionsLabel->setObjectName(QStringLiteral("lbOptions"));
  edOptions = new QLineEdit(compare);
  edOptions->setObjectName(QStringLiteral("edOptions"));
  optionsLabel->setBuddy(edOptions);
  compareRows->addWidget(optionsLabel, 1, 0, 1, 2);
  compareRows->addWidget(edOptions, 2, 0, 1, 2);
  compareRows->addWidget(
      Note(N_("You can use a program such as WinMerge to compare a saved file with the current version."), compare),
      3, 0, 1, 2);
  layout->addWidget(compare);

  auto* row = new QHBoxLayout;
  row->addStretch(1);
  TKtButton* ok = AddButton(QStringLiteral("OKBtn"), N_("OK"), QStringLiteral("ok"), mrOk);
  ok->setDefault(true);
  row->addWidget(ok);
  row->addWidget(AddButton(QStringLiteral("CancelBtn"), N_("Cancel"), QStringLiteral("cancel"), mrCancel));
  layout->addLayout(row);

  connect(btViewer, &QAbstractButton::clicked, this, [this] {
    const QString chosen = ChooseProgram(Tr("Select external file viewer"), edViewer->text());
    if (!chosen.isEmpty()) edViewer->setText(chosen);
  });
  // Only a choice made in the file dialog resets the options; typing a path into edCompare has no
  // handler here, so options entered by hand stay.
  connect(btCompare, &QAbstractButton::clicked, this, [this] {
    const QString chosen = ChooseProgram(Tr("Select external file-comparison program"), edCompare->text());
    if (!chosen.isEmpty()) CompareProgChosen(chosen);
  });
  FinishCreate(QString(), QString::fromLatin1(kDefaultTextDomain));
}

// The results are trimmed: " /usr/bin/view " comes back as "/usr/bin/view", and a field of blanks
// comes back empty, which for the viewer means the desktop's default application.
bool TExternalViewerDialog::Execute(QString& viewProg, QString& compProg, QString& compOpt) {
  edViewer->setText(viewProg);
  edCompare->setText(compProg);
  edOptions->setText(compOpt);
  if (RunModal() != mrOk) return false;
  viewProg = edViewer->text().trimmed();
  compProg = edCompare->text().trimmed();
  compOpt = edOptions->text().trimmed();
  return true;
}

// Options already in the field are overwritten without a question. The change stays in the fields
// until Execute copies them out on OK.
void TExternalViewerDialog::CompareProgChosen(const QString& program) {
  edCompare->setText(program);
  edOptions->setText(CompareOptionsFor(program));
}

// With current "/usr/bin/view" the dialog opens in /usr/bin with that file preselected.
QString TExternalViewerDialog::ChooseProgram(const QString& title, const QString& current) {
  QFileDialog dialog(this, title);
  dialog.setObjectName(QStringLiteral("ProgramChooser"));
  // A proxy model works only in Qt's own file dialog; with the native one the filter for
  // executable files would have no effect.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  // The dialog is the filter's parent, so the filter is deleted with it when the method returns.
  dialog.setProxyModel(new TExecutableFilter(&dialog));
  dialog.setDirectory(current.isEmpty() ? ProgramDir : ExtractFilePath(current));
  if (!current.isEmpty()) dialog.selectFile(current);
  // The check for an empty selection protects constFirst below, which must not be called on an
  // empty list.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().constFirst();
}

// The active window becomes the parent; when there is none, the dialog runs without one.
bool SelectExternalPrograms(QString& viewProg, QString& compProg, QString& compOpt) {
  TExternalViewerDialog dialog(QApplication::activeWindow());
  return dialog.Execute(viewProg, compProg, compOpt);
}
