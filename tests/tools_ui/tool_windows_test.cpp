// The program's restore, verify and clean-up windows: one holder, one rule
// for writing their settings at the program's end.
#include "tools/ui/confirm_files_dialog.h"
#include "tools/ui/tool_windows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include "program/program_values.h"
#include "program/vk_settings.h"
#include "run/run_context.h"
#include "support/full_volume.h"
#include "support/program_folders.h"
#include "support/temp_dir.h"
#include "tools/ui/tool_window.h"
#include "tools_ui/tool_window_test_support.h"

// Settings that cannot be written at the program's end: each kind shows the
// program INI's name and the reason, once.
TEST(ToolWindows, AFailedSaveOfTheirSettingsNamesTheFileAndTheReasonInEveryKind) {
  EnsureWidgetApplication();
  TFullVolume full;
  ASSERT_TRUE(full.Mounted());
  TTempDir tmp;
  TProgramFolders folders{tmp.path()};
  TVkSettings prefs = FactorySettings();
  TRunContext ctx{prefs};
  const QString iniName = full.File(QStringLiteral("vaultkeep.ini"));
  QStringList shown;
  QTimer answer;
  answer.setInterval(10);
  QObject::connect(&answer, &QTimer::timeout, [&shown] {
    QWidget* m = QApplication::activeModalWidget();
    if (!m || m->objectName() != QStringLiteral("ShowMsgDialog") || !m->isVisible()) return;
    shown << m->findChild<QLabel*>(QStringLiteral("stInfo"))->text();
    m->findChild<QAbstractButton*>(QStringLiteral("btClose"))->click();
  });
  answer.start();
  {
    TConfirmFiles confirm;
    TToolWindows windows{confirm};
    for (TTaskKind kind : {tkRestore, tkVerify, tkCleanup}) windows.Window(kind, ctx, iniName);
    windows.SaveSettings();
    ASSERT_EQ(shown.size(), 3) << shown.join(QLatin1Char('|')).toStdString();
    for (const QString& text : shown) {
      EXPECT_TRUE(text.startsWith("Error writing to \"" + iniName + "\". ")) << text.toStdString();
      EXPECT_TRUE(text.contains(QStringLiteral("not enough space"))) << text.toStdString();
    }
  }
  // Written (or tried) once: the holder's end says nothing more.
  EXPECT_EQ(shown.size(), 3);

  // A start without windows (a quiet run) shows none: the failures go into
  // the program's log.
  shown.clear();
  {
    TConfirmFiles confirm;
    TToolWindows windows{confirm};
    windows.NoWindows = true;
    for (TTaskKind kind : {tkRestore, tkVerify, tkCleanup}) windows.Window(kind, ctx, iniName);
    windows.SaveSettings();
  }
  EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('|')).toStdString();
  const QString log = QString::fromUtf8(ReadWholeFile(tmp.file("vaultkeep.log")));
  EXPECT_EQ(log.count("Error writing to \"" + iniName + "\". "), 3) << log.toStdString();
}
