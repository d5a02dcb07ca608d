#include "widgets/placeholder_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "foundation/translation.h"
#include "widgets/form_placement.h"
#include "widgets/kt_buttons.h"
#include "widgets/number_edit.h"
#include "widgets/translate_component.h"

TPlaceHolderDialog::TPlaceHolderDialog(QWidget* parent) : TCommonDialog(parent, {"ok", "cancel"}) {
  setObjectName(QStringLiteral("PlaceHolderDialog"));
  setWindowTitle(N_("Placeholder"));
  auto* layout = new QVBoxLayout(this);
  pages_ = new QStackedWidget(this);
  pages_->setObjectName(QStringLiteral("PageControl"));
  for (int p = 0; p < kPhPageCount; ++p) {
    const TPhPageDef& def = PlaceholderPage(TPhPage(p));
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(def.Name));
    page->setWindowTitle(QString::fromLatin1(def.Caption));
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto* group = new QGroupBox(N_("Placeholder for"), page);
    group->setObjectName(QString::fromLatin1(def.GroupName));
    auto* groupLayout = new QVBoxLayout(group);
    auto* buttons = new QButtonGroup(group);
    for (int i = 0; i < def.Items.size(); ++i) {
      auto* radio = new QRadioButton(def.Items[i], group);
      radio->setObjectName(QStringLiteral("%1_%2").arg(QString::fromLatin1(def.GroupName)).arg(i));
      buttons->addButton(radio, i);
      groupLayout->addWidget(radio);
    }
    buttons->button(def.Initial)->setChecked(true);
    connect(buttons, &QButtonGroup::idClicked, this, [this, p](int item) { ItemClicked(p, item); });
    pageLayout->addWidget(group);
    pageLayout->addStretch(1);
    pages_->addWidget(page);
    groups_.push_back(group);
    buttons_.push_back(buttons);
  }
  QGroupBox* timeGroup = groups_[ppTime];
  reCycle = new TRangeEdit(timeGroup);
  reCycle->setObjectName(QStringLiteral("reCycle"));
  reCycle->SetMinValue(kMinCycleLength);
  reCycle->SetMaxValue(99);
  reCycle->SetValue(2);
  reCycle->SetRangeCheck(false);
  reCycle->setFixedWidth(48);
  udCycle = new TNumUpDown(timeGroup);
  udCycle->setObjectName(QStringLiteral("udCycle"));
  udCycle->SetAssociate(reCycle);
  reCycle->hide();
  udCycle->hide();
  // Room right of the captions for the cycle edit.
  timeGroup->setMinimumWidth(timeGroup->sizeHint().width() + 90);
  layout->addWidget(pages_);

  auto* row = new QHBoxLayout;
  row->addStretch(1);
  TKtButton* ok = AddButton(QStringLiteral("OKBtn"), N_("OK"), QStringLiteral("ok"), mrOk);
  ok->setDefault(true);
  row->addWidget(ok);
  row->addWidget(AddButton(QStringLiteral("CancelBtn"), N_("Cancel"), QStringLiteral("cancel"), mrCancel));
  layout->addLayout(row);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // The picker speaks in the program's own domain, with the default glyphs.
  FinishCreate(QString(), QString::fromLatin1(kDefaultTextDomain));
}

void TPlaceHolderDialog::ShowPage(int page) {
  pages_->setCurrentIndex(page);
  // Only the shown page counts for the window's size.
  for (int p = 0; p < pages_->count(); ++p)
    pages_->widget(p)->setSizePolicy(p == page ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                                     p == page ? QSizePolicy::Preferred : QSizePolicy::Ignored);
  setWindowTitle(GetText(pages_->currentWidget()->windowTitle()));  // the page keeps its caption untranslated
  adjustSize();
}

void TPlaceHolderDialog::PlaceCycleEdit(int item) {
  const int max = MaxCycleLength(item);
  reCycle->setVisible(max > 0);
  udCycle->setVisible(max > 0);
  if (max == 0) return;
  reCycle->SetMaxValue(max);
  reCycle->SetValue(reCycle->Value());
  // Beside its item, right of the caption.
  QAbstractButton* radio = buttons_[ppTime]->button(item);
  reCycle->move(radio->x() + radio->sizeHint().width() + 8, radio->y() + (radio->height() - reCycle->height()) / 2);
  udCycle->SetAssociate(reCycle);
  reCycle->raise();
  udCycle->raise();
}

void TPlaceHolderDialog::ItemClicked(int page, int item) {
  if (page == ppTime) PlaceCycleEdit(item);
  // The two log pages show no further page: only their words count.
  if (page == ppBuLog || page == ppOtherLog) return;
  const TPhPick pick = PlaceholderPick(TPhPage(page), item, 0);
  if (pick.NextPage < 0) return;
  buttons_[size_t(pick.NextPage)]->button(0)->setChecked(true);
  if (pick.NextPage == ppTime) PlaceCycleEdit(0);
  ShowPage(pick.NextPage);
}

QString TPlaceHolderDialog::Execute(QPoint aPos, int pt, const QString& aAction) {
  ShowPage(StartPageOf(pt));
  if (pt == ptMail) groups_[ppMail]->setTitle(Tr("Placeholder for") + u' ' + aAction);
  PlaceAt(aPos);
  if (RunModal() != mrOk) return {};
  const int page = pages_->currentIndex();
  return PlaceholderPick(TPhPage(page), buttons_[size_t(page)]->checkedId(), int(reCycle->Value())).Word;
}

QString SelectPlaceholder(QPoint aPos, int pt, const QString& aAction) {
  TPlaceHolderDialog dialog(QApplication::activeWindow());
  return dialog.Execute(aPos, pt, aAction);
}
