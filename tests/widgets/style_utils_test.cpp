#include "widgets/style_utils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "support/env_guard.h"
#include "support/private_bus.h"
#include "support/temp_dir.h"
#include "widget_test_support.h"
#include "widgets/check_boxes.h"
#include "widgets/kt_buttons.h"
#include "widgets/progress_bar.h"
#include "widgets/svg_icons.h"

namespace {

class StyleUtils : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWidgetApplication();
    InitStyleNames();
  }
  void TearDown() override {
    SetDarkStyleName(StartStyleName);
    ApplyDarkMode(false);
  }
};

TEST_F(StyleUtils, DarkModeSwitchesPaletteOnlyWithADarkStyleNamed) {
  const QColor light = QApplication::palette().color(QPalette::Window);
  EXPECT_TRUE(ApplyDarkMode(true));  // no dark style named: the start style stays
  EXPECT_EQ(ActiveStyleName(), StartStyleName);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), light);

  SetDarkStyleName(kDarkStyleName);
  ASSERT_TRUE(ApplyDarkMode(true));
  EXPECT_EQ(ActiveStyleName(), QString::fromLatin1(kDarkStyleName));
  EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 80);
  EXPECT_TRUE(IsStyled());
  EXPECT_EQ(StyleColor(QPalette::Window, Qt::red), QApplication::palette().color(QPalette::Window));

  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel("Dark look", &window));
  layout->addWidget(new QPushButton("OK", &window));
  // Our own drawn controls take the dark look's colours too.
  TSVGIconItems images({"ok"});
  auto* ok = new TKtButton(&window);
  ok->SetGlyph(images, "ok");
  ok->setText("&Yes");
  layout->addWidget(ok);
  auto* days = new TCheckComboBox(&window);
  days->AddChecked("Monday|Mo", true);
  days->AddChecked("Friday|Fr", true);
  layout->addWidget(days);
  auto* bar = new TNewProgressBar(&window);
  bar->setFixedSize(120, 14);
  bar->SetPosition(60);
  layout->addWidget(bar);
  window.show();
  EXPECT_LT(days->FieldColor().lightness(), 80);
  SaveScreenshot(&window, "style_dark");

  EXPECT_TRUE(ApplyDarkMode(false));
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), light);

  SetDarkStyleName("NoSuchStyle");
  EXPECT_FALSE(ApplyDarkMode(true));
  EXPECT_EQ(ActiveStyleName(), StartStyleName);
}

TEST_F(StyleUtils, UncheckedBoxesShowInTheDarkLook) {
  SetDarkStyleName(kDarkStyleName);
  ASSERT_TRUE(ApplyDarkMode(true));
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* check = new QCheckBox("Repeat", &window);
  auto* radio = new QRadioButton("None", &window);
  layout->addWidget(check);
  layout->addWidget(radio);
  window.show();
  const QColor background = QApplication::palette().color(QPalette::Window);
  for (QAbstractButton* button : {static_cast<QAbstractButton*>(check), static_cast<QAbstractButton*>(radio)}) {
    SCOPED_TRACE(button->text().toStdString());
    QStyleOptionButton option;
    option.initFrom(button);
    const QRect box = button->style()->subElementRect(
        button == check ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &option, button);
    const QImage image = button->grab().toImage();
    // Its frame stands out from the window.
    int strongest = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x)
        strongest = std::max(strongest, ColorDistance(QColor(image.pixel(x, y)), background));
    EXPECT_GE(strongest, 60);
  }
  SaveScreenshot(&window, "style_dark_indicators");
}

TEST_F(StyleUtils, DesktopPortalDecidesDarkMode) {
  TEnvGuard env;
  env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
  EXPECT_FALSE(IsWindowsDarkMode());  // no bus: light

  for (const auto& [scheme, dark] : {std::pair{"1", true}, std::pair{"2", false}, std::pair{"0", false}}) {
    SCOPED_TRACE(scheme);
    TPrivateBus bus;
    ASSERT_FALSE(bus.Address().isEmpty()) << bus.Error().toStdString();
    ASSERT_TRUE(bus.StartFakePortal(scheme)) << bus.Error().toStdString();
    env.set("DBUS_SESSION_BUS_ADDRESS", bus.Address().toUtf8());
    EXPECT_EQ(IsWindowsDarkMode(), dark);
  }
}

}  // namespace
