#include "widgets/placeholder_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QRadioButton>
#include <QStackedWidget>
#include <QtTest/QTest>

#include "foundation/window_placement.h"
#include "widget_test_support.h"
#include "widgets/number_edit.h"

namespace {

class PlaceholderDialog : public ::testing::Test {
 protected:
  void SetUp() override { EnsureWidgetApplication(); }
};

void Choose(QWidget* w, const QString& radio) {
  auto* r = w->findChild<QRadioButton*>(radio);
  ASSERT_NE(r, nullptr) << radio.toStdString();
  r->click();
}
void Click(QWidget* w, const char* button) { w->findChild<QAbstractButton*>(button)->click(); }
QString Page(QWidget* w) { return w->findChild<QStackedWidget*>()->currentWidget()->objectName(); }

TEST_F(PlaceholderDialog, PagesLeadToTheirWords) {
  OnNextModal("PlaceHolderDialog", [](QWidget* w) {
    EXPECT_EQ(Page(w), "tsDateTime");
    Choose(w, "DaPlaceHolderRG_12");  // Other
    EXPECT_EQ(Page(w), "tsTime");
    EXPECT_TRUE(w->findChild<QRadioButton*>("TmPlaceHolderRG_0")->isChecked());
    Click(w, "OKBtn");
  });
  EXPECT_EQ(SelectPlaceholder(MainFormCenterPos, ptTime, QString()), "%time%");

  OnNextModal("PlaceHolderDialog", [](QWidget* w) {
    EXPECT_EQ(Page(w), "tsPreExec");
    EXPECT_TRUE(w->findChild<QRadioButton*>("PreExPlaceHolderRG_1")->isChecked());
    SaveScreenshot(w, "placeholder_dialog");
    QTest::keyClick(w, Qt::Key_Return);
  });
  EXPECT_EQ(SelectPlaceholder(MainFormCenterPos, ptPreEx, QString()), "%taskname%");

  OnNextModal("PlaceHolderDialog", [](QWidget* w) {
    Choose(w, "PaPlaceHolderRG_9");
    EXPECT_EQ(Page(w), "tsSystem");
    Choose(w, "SyPlaceholderRG_8");
    Click(w, "OKBtn");
  });
  EXPECT_EQ(SelectPlaceholder(MainFormCenterPos, ptPath, QString()), "%programdata%");

  OnNextModal("PlaceHolderDialog", [](QWidget* w) {
    EXPECT_EQ(w->findChild<QGroupBox*>("MaPlaceHolderRG")->title(), "Placeholder for subject");
    Choose(w, "MaPlaceHolderRG_3");
    Click(w, "CancelBtn");
  });
  EXPECT_EQ(SelectPlaceholder(MainFormCenterPos, ptMail, "subject"), "");

  OnNextModal("PlaceHolderDialog", [](QWidget* w) {
    Choose(w, "BuLogPlaceholderRG_3");
    QTest::keyClick(w, Qt::Key_Escape);
  });
  EXPECT_EQ(SelectPlaceholder(MainFormCenterPos, ptBuLog, QString()), "");
}

TEST_F(PlaceholderDialog, AlternatingItemsTakeTheCycleLength) {
  OnNextModal("PlaceHolderDialog", [](QWidget* w) {
    Choose(w, "DaPlaceHolderRG_12");
    auto* cycle = w->findChild<TRangeEdit*>("reCycle");
    EXPECT_FALSE(cycle->isVisible());
    Choose(w, "TmPlaceHolderRG_4");  // Alternating weeks
    EXPECT_TRUE(cycle->isVisible());
    cycle->SetValue(60);
    EXPECT_EQ(cycle->Value(), 53);
    cycle->SetValue(4);
    SaveScreenshot(w, "placeholder_dialog_cycle");
    Choose(w, "TmPlaceHolderRG_1");
    EXPECT_FALSE(cycle->isVisible());
    Choose(w, "TmPlaceHolderRG_4");
    Click(w, "OKBtn");
  });
  EXPECT_EQ(SelectPlaceholder(MainFormCenterPos, ptTime, QString()), "%w#4%");
}

}  // namespace
