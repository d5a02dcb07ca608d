#include "widgets/form_placement.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "widget_test_support.h"

namespace {

TEST(FormPlacement, PlacesWindowsOnTheOffscreenScreen) {
  EnsureWidgetApplication();
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget form;
  form.resize(200, 100);
  PlaceForm(&form, ScreenCenterPos);
  EXPECT_EQ(form.frameGeometry().center(), work.center());

  PlaceForm(&form, QPoint(work.x() + 10, work.y() + 10));
  EXPECT_EQ(form.pos(), QPoint(work.x() + 10, work.y() + 10));

  PlaceForm(&form, QPoint(work.right() - 50, work.y() + 300), true);  // bottom-left corner given
  EXPECT_EQ(form.pos(), QPoint(work.x() + work.width() - form.frameGeometry().width() - 20, work.y() + 300 - 100));

  form.move(-500, -500);
  KeepFormOnScreen(&form);
  EXPECT_EQ(form.pos(), QPoint(work.x() + 20, work.y() + 20));

  QWidget owner;
  owner.setGeometry(work.x() + 100, work.y() + 100, 400, 300);
  owner.show();
  QWidget child(&owner, Qt::Dialog);
  child.resize(100, 50);
  PlaceForm(&child, MainFormCenterPos);
  EXPECT_EQ(child.frameGeometry().center(), owner.frameGeometry().center());

  EXPECT_EQ(FitTextWidthOf("abc", QFont(), 1), QStringLiteral("abc"));
  EXPECT_TRUE(FitTextWidthOf("a rather long text for a narrow field", QFont(), 60).endsWith("..."));
  EXPECT_GT(MaxLineWidthOf("wide line\r\nx", QFont()), MaxLineWidthOf("x", QFont()));
}

}  // namespace
