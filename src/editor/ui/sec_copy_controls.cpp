/*
 * Builds the control groups that the security-copy dialogs place in their own layouts. Each
 * function creates its widgets under the given parent, names them and hands back pointers, while
 * Qt's parent-child tree does the freeing. AddSuffixRow builds its three buttons through
 * AddPlaceholderButton, so they share the append behaviour. Nothing here reads or stores settings:
 * apart from the placeholder clicks, wiring and initial values are left to the caller, including
 * which location button starts checked.
 */
#include "editor/ui/sec_copy_controls.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

#include "foundation/translation.h"
#include "widgets/number_edit.h"

// Code serves as both the caption and the inserted text, so the button shows exactly what a click
// will add.
QToolButton* AddPlaceholderButton(QWidget* parent, QBoxLayout* row, const char* name, const QString& code,
                                  const char* hint, QLineEdit* edit) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setText(code);
  b->setToolTip(QString::fromUtf8(hint));
  b->setFocusPolicy(Qt::TabFocus);
  // Code is captured by value because the reference parameter is gone by the time of a click. Edit
  // is the connection's context object, so the connection ends with the edit.
  QObject::connect(b, &QToolButton::clicked, edit, [edit, code] {
    // Appends at the end wherever the caret was: "_old" becomes "_old%bdate%".
    edit->setText(edit->text() + code);
    edit->setFocus();
    edit->end(false);
  });
  row->addWidget(b);
  return b;
}

// The edit is returned and the up/down comes back through UpDown, whose previous value is
// overwritten.
TRangeEdit* AddCounter(QWidget* parent, QBoxLayout* row, const char* name, const char* upDownName, int min, int max,
                       TNumUpDown*& upDown) {
  auto* edit = new TRangeEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->SetMinValue(min);
  edit->SetMaxValue(max);
  edit->setFixedWidth(50);
  upDown = new TNumUpDown(parent);
  upDown->setObjectName(QString::fromLatin1(upDownName));
  upDown->setFixedWidth(16);
  upDown->SetAssociate(edit);
  auto* pair = new QHBoxLayout;
  // No gap, so the edit and its up/down look like one control.
  pair->setSpacing(0);
  pair->addWidget(edit);
  pair->addWidget(upDown);
  row->addLayout(pair);
  return edit;
}

TSuffixRow AddSuffixRow(QWidget* parent, const char* title) {
  TSuffixRow r;
  r.Group = new QGroupBox(QString::fromUtf8(title), parent);
  r.Group->setObjectName(QStringLiteral("gbFiles"));
  auto* row = new QHBoxLayout(r.Group);
  auto* label = new QLabel(N_("Filename suffix:"), r.Group);
  r.Suffix = new QLineEdit(r.Group);
  r.Suffix->setObjectName(QStringLiteral("edtSuffix"));
  r.Suffix->setPlaceholderText(N_("Suffix"));
  label->setBuddy(r.Suffix);
  row->addWidget(label);
  row->addWidget(r.Suffix, 1);
  r.FileDate = AddPlaceholderButton(r.Group, row, "btnFileDate", QStringLiteral("%fdate%"),
                                    N_("Insert placeholder for file timestamp"), r.Suffix);
  r.BuDate = AddPlaceholderButton(r.Group, row, "btnBuDate", QStringLiteral("%bdate%"),
                                  N_("Insert placeholder for backup date"), r.Suffix);
  r.BuTime = AddPlaceholderButton(r.Group, row, "btnBuTime", QStringLiteral("%btime%"),
                                  N_("Insert placeholder for backup time"), r.Suffix);
  return r;
}

TLocationGroup AddLocationGroup(QWidget* parent, const char* title, bool useBuDate) {
  TLocationGroup g;
  g.Group = new QGroupBox(QString::fromUtf8(title), parent);
  g.Group->setObjectName(QStringLiteral("gbLocation"));
  auto* grid = new QGridLayout(g.Group);
  g.Buttons = new QButtonGroup(g.Group);
  // Each entry refers to a field of g, so the loop below fills the struct through the table.
  const struct {
    QRadioButton*& button;
    const char* name;
    const char* caption;
  } buttons[] = {{g.Org, "rbOrg", N_("Leave in original directory")},
                 {g.Dir, "rbDir", N_("Move to subdirectory")},
                 {g.SepDir, "rbSepDir", N_("Move to separate directory")},
                 {g.Root, "rbRoot", N_("Move to subdirectory in root")}};
  int row = 0;
  for (const auto& b : buttons) {
    b.button = new QRadioButton(QString::fromUtf8(b.caption), g.Group);
    b.button->setObjectName(QString::fromLatin1(b.name));
    // Row doubles as the button id, 0 to 3, so these four must come before any other grid row and
    // keep their order.
    g.Buttons->addButton(b.button, row);
    grid->addWidget(b.button, row++, 0, 1, 3);
  }
  // Without the option UseBuDate stays null, and the rows below move up by one: "cbSepDrives"
  // lands in row 4 instead of 5.
  if (useBuDate) {
    g.UseBuDate = new QCheckBox(N_("Separated by backup date"), g.Group);
    g.UseBuDate->setObjectName(QStringLiteral("cbUseBuDate"));
    grid->addWidget(g.UseBuDate, row++, 1, 1, 2);
  }
  g.SepDrives = new QCheckBox(N_("Separated by drive"), g.Group);
  g.SepDrives->setObjectName(QStringLiteral("cbSepDrives"));
  grid->addWidget(g.SepDrives, row++, 1, 1, 2);
  g.DirLabel = new QLabel(N_("Directory prefix:"), g.Group);
  g.DirLabel->setObjectName(QStringLiteral("laDir"));
  g.Prefix = new QLineEdit(g.Group);
  g.Prefix->setObjectName(QStringLiteral("edPrefix"));
  g.Prefix->setPlaceholderText(N_("Prefix"));
  g.DirLabel->setBuddy(g.Prefix);
  g.DirText = new QLineEdit(g.Group);
  g.DirText->setObjectName(QStringLiteral("edtDir"));
  g.DirText->setReadOnly(true);
  // Display only, so the Tab key passes over it.
  g.DirText->setFocusPolicy(Qt::NoFocus);
  g.DirText->setFixedWidth(80);
  auto* prefixRow = new QHBoxLayout;
  prefixRow->addWidget(g.DirLabel);
  prefixRow->addWidget(g.Prefix, 1);
  prefixRow->addWidget(g.DirText);
  grid->addLayout(prefixRow, row, 0, 1, 3);
  // Column 0 is the indent that sets the check boxes, which start in column 1, under the radio
  // buttons.
  grid->setColumnMinimumWidth(0, 16);
  grid->setColumnStretch(2, 1);
  return g;
}
