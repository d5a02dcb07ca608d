#include "widgets/history_combo.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include "support/temp_dir.h"
#include "widget_test_support.h"

namespace {

TEST(HistoryCombo, KeepsItsIniSection) {
  EnsureWidgetApplication();
  TTempDir dir;
  const QString file = dir.write("vk.ini", "[Servers]\nHistory0=ftp.example.org\nHistory1=?\nHistory3=backup.local\n");
  {
    THistoryCombo combo;
    combo.LoadFromIni(file, "Servers");
    EXPECT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.itemText(1), QStringLiteral(" "));
    combo.AddItem("new.example.org");
    combo.AddItem("FTP.example.org");
    EXPECT_EQ(combo.itemText(0), QStringLiteral("FTP.example.org"));
    EXPECT_EQ(combo.FindItem("new"), 1);
    EXPECT_EQ(combo.FindItem("zzz"), -1);
    combo.SetMaxItems(0);
    combo.SetMaxItems(101);
    EXPECT_EQ(combo.MaxItems(), 15);
    SaveScreenshot(&combo, "history_combo");
  }  // saved on destruction
  TMemIniFile ini(file);
  THistoryCombo fromIni;
  fromIni.AssignList({"x", "y"});
  EXPECT_EQ(fromIni.count(), 2);
  fromIni.LoadFromIni(ini, "Servers");
  EXPECT_EQ(fromIni.count(), 4);
  EXPECT_EQ(fromIni.itemText(0), QStringLiteral("FTP.example.org"));
  fromIni.LoadFromIni(ini, "Missing");  // a missing section empties the list
  EXPECT_EQ(fromIni.count(), 0);
  EXPECT_EQ(ini.ReadString("Servers", "History0", ""), QStringLiteral("FTP.example.org"));
  EXPECT_EQ(ini.ReadString("Servers", "History1", ""), QStringLiteral("new.example.org"));
  EXPECT_EQ(ini.ReadString("Servers", "History2", ""), QStringLiteral("?"));
  EXPECT_EQ(ini.ReadString("Servers", "History3", ""), QStringLiteral("backup.local"));
}

TEST(HistoryCombo, LeavingAddsTheTextButTheDropDownDoesNot) {
  EnsureWidgetApplication();
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* combo = new THistoryCombo(&window);
  auto* other = new QLineEdit(&window);
  layout->addWidget(combo);
  layout->addWidget(other);
  combo->AddItem("b.example.org");
  combo->AddItem("a.example.org");
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  combo->setFocus();
  combo->setEditText("typed.example.org");
  combo->showPopup();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(combo->view()->window()));
  EXPECT_EQ(combo->count(), 2);  // the list stays as it is while open
  combo->hidePopup();
  EXPECT_FALSE(combo->Modified());
  other->setFocus();
  EXPECT_TRUE(combo->Modified());
  EXPECT_EQ(combo->itemText(0), QStringLiteral("typed.example.org"));
  EXPECT_EQ(combo->count(), 3);
}

TEST(HistoryCombo, MenuMirrorsEntriesWithNumbers) {
  EnsureWidgetApplication();
  QMenu menu;
  menu.addAction("Open");
  menu.addAction("Save");
  TMenuHistoryList list;
  list.SetMenu(&menu);
  for (const char* s : {"c.vkt", "b.vkt", "a&b.vkt"}) list.AddString(s);
  QStringList captions;
  for (QAction* a : menu.actions()) captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
  EXPECT_EQ(captions, QStringList({"Open", "Save", "-", "1 a&b.vkt", "2 b.vkt", "3 c.vkt"}));
  list.SetShowHotKeys(false);
  EXPECT_EQ(menu.actions().at(3)->text(), QStringLiteral("1 a&&b.vkt"));
  EXPECT_EQ(HistoryMenuCaption(15, "x", true), QStringLiteral("10 x"));

  QString clicked;
  list.OnAutoItemClick = [&](QMenu* m, const QString& s) {
    EXPECT_EQ(m, &menu);
    clicked = s;
  };
  menu.actions().at(4)->trigger();
  EXPECT_EQ(clicked, QStringLiteral("b.vkt"));

  // The second menu holds copies of the mirrored items only, separator included.
  QMenu menu2;
  menu2.addAction("dropped when set");
  list.SetShowHotKeys(true);
  list.SetMenu2(&menu2);
  captions.clear();
  for (QAction* a : menu2.actions()) captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
  EXPECT_EQ(captions, QStringList({"-", "1 a&b.vkt", "2 b.vkt", "3 c.vkt"}));
  // A click that moves its entry to the top rebuilds both menus from the handler.
  list.OnAutoItemClick = [&](QMenu* m, const QString& s) {
    EXPECT_EQ(m, &menu2);
    clicked = s;
    list.AddString(s);
  };
  menu2.actions().at(3)->trigger();
  EXPECT_EQ(clicked, QStringLiteral("c.vkt"));
  EXPECT_EQ(menu.actions().at(3)->text(), QStringLiteral("1 c.vkt"));
  EXPECT_EQ(menu2.actions().at(1)->text(), QStringLiteral("1 c.vkt"));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  QComboBox combo;
  combo.setMaxVisibleItems(2);
  AddToComboHistory(&combo, "one");
  AddToComboHistory(&combo, "two");
  AddToComboHistory(&combo, "three");
  EXPECT_EQ(combo.count(), 2);
  EXPECT_EQ(combo.itemText(0), QStringLiteral("three"));
  TTempDir dir;
  SaveComboHistory(dir.file("c.ini"), "Combo", false, &combo, -1, false);
  QComboBox other;
  LoadComboHistory(dir.file("c.ini"), "Combo", &other, -1, false);
  EXPECT_EQ(other.count(), 2);
  EXPECT_EQ(other.currentText(), QStringLiteral("three"));
}

}  // namespace
