#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QImage>
#include <QCheckBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include "widget_test_support.h"
#include "widgets/check_boxes.h"
#include "widgets/kt_buttons.h"
#include "widgets/progress_bar.h"
#include "widgets/svg_icons.h"

namespace {

class Controls : public ::testing::Test {
 protected:
  void SetUp() override { EnsureWidgetApplication(); }
};

TEST_F(Controls, ProgressBarRectanglesAndTimer) {
  TNewProgressBar bar;
  bar.resize(102, 11);
  bar.SetBorder(0);
  bar.SetPosition(50);
  EXPECT_EQ(bar.BarRect(), QRect(QPoint(1, 1), QPoint(50, 9)));  // rows 1 to 9, half of 100 inner pixels
  bar.SetMin(5);
  bar.SetMax(5);
  EXPECT_LE(bar.BarRect().width(), 0);  // Min = Max: no bar
  bar.SetMin(0);
  bar.SetMax(100);
  bar.SetPosition(150);  // not clamped
  EXPECT_EQ(bar.BarRect().right(), 150);
  bar.resize(102, 4);
  bar.SetBorder(5);
  EXPECT_EQ(bar.BarRect().top(), 1);

  EXPECT_FALSE(bar.Running());
  int steps = 0;
  bar.OnIncrement = [&steps](TNewProgressBar*) { ++steps; };
  bar.SetStyle(npsContinuous);
  EXPECT_TRUE(bar.Running());
  EXPECT_EQ(bar.Status(), psOn);
  QTRY_VERIFY_WITH_TIMEOUT(steps >= 2, 60000);  // the timer steps the animation
  bar.Pause(true);
  EXPECT_FALSE(bar.Running());
  EXPECT_EQ(bar.Status(), psOn);
  bar.Pause(false);
  EXPECT_TRUE(bar.Running());
  bar.SetStyle(npsNormal);
  EXPECT_FALSE(bar.Running());
  EXPECT_EQ(bar.Position(), 0);
  bar.Pause(false);  // a stopped bar runs its timer, its status stays
  EXPECT_TRUE(bar.Running());
  EXPECT_EQ(bar.Status(), psOff);
  bar.Pause(true);

  TNewProgressBar reverse;
  reverse.resize(100, 11);
  reverse.SetStyle(npsReverse);
  reverse.Pause(true);
  const QRect first = reverse.BarRect();
  EXPECT_EQ(first.left(), 2);
  EXPECT_EQ(first.width(), 50);
  for (int i = 0; i < 24; ++i) reverse.Step();  // to the far end: the block turns
  EXPECT_EQ(reverse.BarRect().left(), 100 - 50 - 2);

  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  for (int percent : {0, 40, 100}) {
    auto* b = new TNewProgressBar(&window);
    b->setFixedSize(200, 14);
    b->SetPosition(percent);
    layout->addWidget(b);
  }
  window.show();
  SaveScreenshot(&window, "progress_bars");
}

TEST_F(Controls, CheckComboShowsShortNamesAndHint) {
  TCheckComboBox combo;
  for (const char* day : {"Monday|Mo", "Tuesday|Tu", "Wednesday|We", "Thursday|Th", "Friday|Fr", "Saturday|Sa",
                          "Sunday|Su"})
    combo.AddChecked(day, false);
  combo.SetHintPrefix("Days: ");
  int clicks = 0;
  combo.OnCheckClick = [&](TCheckComboBox*) { ++clicks; };
  combo.SetChecked(0, true);
  combo.SetChecked(2, true);
  combo.SetChecked(99, true);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(combo.DisplayText(), QStringLiteral("Mo,We"));
  EXPECT_EQ(combo.toolTip(), QStringLiteral("Days: Monday,Wednesday"));
  EXPECT_EQ(combo.Selected(), 5u);
  combo.SetSelected(2);
  EXPECT_EQ(combo.DisplayText(), QStringLiteral("Tu"));
  EXPECT_EQ(combo.CheckedCount(), 1);
  EXPECT_EQ(combo.GetLongString(6), QStringLiteral("Sunday"));
  combo.SetCaption("Fixed");
  EXPECT_EQ(combo.DisplayText(), QStringLiteral("Fixed"));
  combo.SetCaption("");
  combo.CheckAll(false);
  combo.SetDefaultIndex(0);
  EXPECT_EQ(combo.DisplayText(), QStringLiteral("Mo"));  // the default is checked again
  EXPECT_TRUE(combo.IsChecked(0));

  TCheckComboBox many;
  for (int i = 0; i < 40; ++i) many.AddChecked(QString::number(i), false);
  many.SetSelected(0xFFFFFFFFu);
  EXPECT_TRUE(many.IsChecked(31));
  EXPECT_FALSE(many.IsChecked(32));
  many.SetSelectedIndexes({35});
  EXPECT_EQ(many.SelectedIndexes(), QSet<int>({35}));
  EXPECT_EQ(many.Selected(), 0u);
  combo.show();
  SaveScreenshot(&combo, "check_combo");
}

TEST_F(Controls, CheckComboListStaysOpenAndFieldShowsFocus) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* combo = new TCheckComboBox(&window);
  for (const char* week : {"First|1st", "Second|2nd", "Third|3rd", "Fourth|4th", "Last"}) combo->AddChecked(week, false);
  auto* other = new QLineEdit(&window);
  layout->addWidget(combo);
  layout->addWidget(other);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  int clicks = 0;
  combo->OnCheckClick = [&](TCheckComboBox*) { ++clicks; };

  combo->showPopup();
  QAbstractItemView* list = combo->view();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
  for (int row : {1, 4}) QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
  EXPECT_TRUE(list->isVisible());  // ticking keeps the list open
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(combo->DisplayText(), QStringLiteral("2nd,Last"));
  list->setCurrentIndex(list->model()->index(0, 0));
  QTest::keyClick(list, Qt::Key_Space);  // space ticks the item under the cursor
  EXPECT_EQ(combo->DisplayText(), QStringLiteral("1st,2nd,Last"));
  EXPECT_EQ(clicks, 3);
  EXPECT_TRUE(list->isVisible());
  combo->hidePopup();
  EXPECT_FALSE(list->isVisible());

  // The closed field in the focus colour or the other one.
  combo->SetColorNotFocus(QColor(255, 255, 200));
  auto fieldPixel = [&] {
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = false;
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    return combo->grab().toImage().pixelColor(field.left() + 1, field.center().y());
  };
  other->setFocus();
  EXPECT_EQ(fieldPixel(), QColor(255, 255, 200));
  combo->setFocus();
  EXPECT_TRUE(combo->hasFocus());
  EXPECT_EQ(fieldPixel(), combo->ColorFocus());
  SaveScreenshot(&window, "check_combo_focused");
}

TEST_F(Controls, CheckGroupBoxEnablesItsChildren) {
  TCheckGroupBox box("Execute before backup:");
  auto* edit = new QLineEdit(&box);
  auto* layout = new QHBoxLayout(&box);
  layout->addWidget(edit);
  int clicks = 0;
  box.OnCheckClick = [&](TCheckGroupBox*) { ++clicks; };
  box.SetChecked(false);
  EXPECT_FALSE(edit->isEnabled());
  box.SetChecked(true);
  EXPECT_TRUE(edit->isEnabled());
  box.show();
  box.setChecked(false);
  SaveScreenshot(&box, "check_group_box");
}

TEST_F(Controls, SpeedButtonGroups) {
  QWidget parent;
  auto* a = new TKtSpeedButton(&parent);
  auto* b = new TKtSpeedButton(&parent);
  auto* loose = new TKtSpeedButton(&parent);
  new QLineEdit(&parent);  // not a button: left alone
  loose->SetDown(true);
  EXPECT_FALSE(loose->Down());  // group 0 is always up
  a->SetGroupIndex(1);
  b->SetGroupIndex(1);
  a->SetDown(true);
  b->click();
  EXPECT_TRUE(b->Down());
  EXPECT_FALSE(a->Down());
  b->SetDown(false);  // latched without AllowAllUp
  EXPECT_TRUE(b->Down());
  b->SetAllowAllUp(true);
  b->click();
  EXPECT_FALSE(b->Down());
}

}  // namespace

namespace {

class Buttons : public ::testing::Test {
 protected:
  void SetUp() override { EnsureWidgetApplication(); }
};

// The bounds of what Button draws over the face of a blank button of its size.
QRect InkBounds(TKtButton& button) {
  TKtButton blank;
  blank.resize(button.size());
  const QImage face = blank.grab().toImage(), image = button.grab().toImage();
  QRect ink;
  for (int y = 3; y < image.height() - 3; ++y)
    for (int x = 3; x < image.width() - 3; ++x)
      if (image.pixel(x, y) != face.pixel(x, y)) ink |= QRect(x, y, 1, 1);
  return ink;
}

TEST_F(Buttons, GlyphAndCaptionFollowLayoutMarginAndSpacing) {
  TSVGIconItems images({"ok", "cancel"});
  TKtButton button;
  button.SetGlyph(images, "ok");
  button.setText("Yes");
  button.resize(120, 60);
  EXPECT_EQ(button.Layout(), blGlyphLeft);
  button.SetMargin(-2);  // ignored
  EXPECT_EQ(button.Margin(), -1);
  button.SetSpacing(-1);  // accepted
  EXPECT_EQ(button.Spacing(), -1);
  button.SetSpacing(4);

  // The glyph's ink lies left of the caption, then above it, at Margin from the edge.
  button.SetMargin(6);
  const QRect leftInk = InkBounds(button);
  button.SetLayout(blGlyphTop);
  const QRect topInk = InkBounds(button);
  button.SetLayout(blGlyphRight);
  const QRect rightInk = InkBounds(button);
  EXPECT_LT(leftInk.left(), rightInk.left());
  EXPECT_GT(rightInk.right(), leftInk.right());
  EXPECT_GT(leftInk.width(), topInk.width());   // side by side is wider
  EXPECT_GT(topInk.height(), leftInk.height());  // one above the other is taller
  EXPECT_GT(button.sizeHint().height(), 24 + 4);

  // An assigned list without a glyph keeps the glyph's room; no list centres the caption.
  TKtButton roomy, plain;
  for (TKtButton* b : {&roomy, &plain}) {
    b->setText("Caption");
    b->resize(160, 36);
  }
  roomy.SetGlyph(images, "");
  EXPECT_GT(InkBounds(roomy).left(), InkBounds(plain).left());

  QWidget window;
  auto* layout = new QHBoxLayout(&window);
  const std::pair<TButtonLayout, const char*> layouts[] = {
      {blGlyphLeft, "&Left"}, {blGlyphRight, "&Right"}, {blGlyphTop, "&Top"}, {blGlyphBottom, "&Bottom"}};
  for (auto [kind, caption] : layouts) {
    auto* b = new TKtButton(&window);
    b->SetGlyph(images, "ok");
    b->setText(caption);
    b->SetLayout(kind);
    b->setMinimumSize(87, 70);
    layout->addWidget(b);
  }
  auto* disabled = new TKtButton(&window);
  disabled->SetGlyph(images, "cancel");
  disabled->setText("Disabled");
  disabled->setEnabled(false);
  layout->addWidget(disabled);
  auto* wrapped = new TKtButton(&window);
  wrapped->SetGlyph(images, "cancel");
  wrapped->setText("Cancel all the remaining tasks");
  wrapped->SetWordWrap(true);
  wrapped->setFixedSize(112, 36);
  layout->addWidget(wrapped);
  auto* speed = new TKtSpeedButton(&window);
  speed->SetGlyph(images, "ok");
  speed->setText("Speed");
  layout->addWidget(speed);
  window.show();
  SaveScreenshot(&window, "kt_buttons");
}

TEST_F(Buttons, SpeedButtonFollowsItsAction) {
  QWidget parent;
  auto* first = new TKtSpeedButton(&parent);
  auto* second = new TKtSpeedButton(&parent);
  QAction one("One"), two("Two");
  for (QAction* a : {&one, &two}) a->setCheckable(true);
  for (TKtSpeedButton* b : {first, second}) b->SetGroupIndex(3);
  first->SetAction(&one);
  second->SetAction(&two);
  parent.show();
  EXPECT_EQ(first->text(), QStringLiteral("One"));

  one.setChecked(true);
  EXPECT_TRUE(first->Down());
  QTest::mouseClick(second, Qt::LeftButton);  // pressing the second releases the first and its action
  EXPECT_TRUE(second->Down());
  EXPECT_TRUE(two.isChecked());
  EXPECT_FALSE(first->Down());
  EXPECT_FALSE(one.isChecked());

  one.setEnabled(false);
  EXPECT_FALSE(first->isEnabled());
  one.setText("Uno");
  EXPECT_EQ(first->text(), QStringLiteral("Uno"));

  // An ungrouped button triggers its action.
  auto* plain = new TKtSpeedButton(&parent);
  plain->show();
  QAction run("Run");
  int runs = 0;
  QObject::connect(&run, &QAction::triggered, [&] { ++runs; });
  plain->SetAction(&run);
  QTest::mouseClick(plain, Qt::LeftButton);
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(plain->Down());
}

}  // namespace
