#include "widgets/status_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>
#include <memory>

#include "widget_test_support.h"
#include "widgets/progress_bar.h"

namespace {

class StatusWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWidgetApplication();
    window = std::make_unique<TStatusWindow>();
  }
  template <typename T>
  T* Child(const char* name) {
    T* child = window->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
  }

  std::unique_ptr<TStatusWindow> window;
};

TEST_F(StatusWindow, CancelOnlySetsStoppedAndTheWindowFitsWithoutIt) {
  window->ShowStatus("Mail test", "Connecting to mail.example.org ...", true, 50);
  auto* cancel = Child<QPushButton>("btnCancel");
  ASSERT_TRUE(cancel->isVisible());
  EXPECT_EQ(window->height(), cancel->y() + cancel->height() + 5);
  EXPECT_EQ(cancel->x(), (window->width() - cancel->width()) / 2);
  auto* bar = Child<TNewProgressBar>("pbStatus");
  EXPECT_EQ(bar->Style(), npsContinuous);
  EXPECT_TRUE(bar->Running());
  SaveScreenshot(window.get(), "status_window");
  EXPECT_FALSE(window->Stopped());
  QTest::mouseClick(cancel, Qt::LeftButton);
  EXPECT_TRUE(window->Stopped());
  EXPECT_TRUE(window->isVisible());  // the caller closes it
  window->Close();

  window->ShowStatus("Mail test", "again", true, 50);
  EXPECT_FALSE(window->Stopped());  // every showing clears it
  QTest::keyClick(window.get(), Qt::Key_Escape);
  EXPECT_TRUE(window->Stopped());
  EXPECT_TRUE(window->isVisible());
  window->Close();

  window->ShowStatus("Scan", "no cancel", false, 0);
  EXPECT_FALSE(cancel->isVisible());
  EXPECT_EQ(window->height(), cancel->y());
  EXPECT_FALSE(bar->isVisible());
  QTest::keyClick(window.get(), Qt::Key_Escape);
  EXPECT_FALSE(window->Stopped());
}

TEST_F(StatusWindow, ASecondShowingKeepsCaptionAndBar) {
  window->ShowStatus("Listing", "first", false, -1);
  auto* bar = Child<TNewProgressBar>("pbStatus");
  EXPECT_EQ(bar->Style(), npsNormal);
  window->SetProgress(120);
  EXPECT_EQ(bar->Position(), 100);
  window->SetProgress(40);
  window->ShowStatus("", "second", false, 50);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Listing"));
  EXPECT_EQ(bar->Style(), npsNormal);
  EXPECT_EQ(bar->Position(), 40);
  EXPECT_EQ(Child<QLabel>("StatusLabel")->text(), QStringLiteral("second"));
  window->ShowStatus("Renamed", "third", false, 0);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Renamed"));
  EXPECT_TRUE(bar->isVisible());
  window->Close();

  // A hidden bar stays hidden on a later first showing with -1.
  window->ShowStatus("Hidden", "x", false, 0);
  window->Close();
  window->ShowStatus("Hidden", "x", false, -1);
  EXPECT_FALSE(bar->isVisible());
}

TEST_F(StatusWindow, LongLinesAreShortenedOnlyThroughTheirSetters) {
  const QString path = "/home/user/" + QString(60, u'a') + "/" + QString(60, u'b') + "/file.txt";
  window->ShowStatus("Folder", path, true, -1);
  auto* status = Child<QLabel>("StatusLabel");
  EXPECT_EQ(status->text(), path);
  window->SetStatus(path);
  EXPECT_TRUE(status->text().startsWith(QStringLiteral("/.../"))) << status->text().toStdString();
  EXPECT_TRUE(status->text().endsWith(QStringLiteral("/file.txt")));
  window->SetInfo(path);
  EXPECT_EQ(Child<QLabel>("ProgLabel")->text(), status->text());
  window->ShowStatus("", "short", true, -1);
  EXPECT_TRUE(Child<QLabel>("ProgLabel")->text().isEmpty());
}

}  // namespace
