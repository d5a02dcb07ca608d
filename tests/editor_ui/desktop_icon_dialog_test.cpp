// The option text of a desktop shortcut: built from the dialog's choices in
// their fixed order, read back from a given text, and the dialog's controls
// that decide it (parallel runs, "Action changeable by user", the error
// actions of an action after backup, "Run as administrator").
#include "editor/ui/desktop_icon_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "editor/desktop_shortcut.h"
#include "widgets/kt_buttons.h"
#include "widgets/widget_test_support.h"

namespace {

class ShortcutOptions : public ::testing::Test {
 protected:
  static QAbstractButton* Button(QWidget* w, const char* name) { return w->findChild<QAbstractButton*>(name); }

  // Runs the dialog on Options for TaskCount tasks, Script acting in it
  // before OK; the option text it returns.
  QString Run(const QString& options, int taskCount, std::function<void(TDesktopIconDialog*)> script) {
    QStringList tasks;
    for (int i = 0; i < taskCount; ++i) tasks << QString("\"/srv/t/%1.buj\"").arg(i);
    QString name = "Vk-Bu-0", desc = "Backup: 0", text = options;
    autoTask = 7;
    ClickInNextModal("DesktopIconDialog", "OKBtn",
                     [&script](QWidget* w) { script(static_cast<TDesktopIconDialog*>(w)); });
    EXPECT_TRUE(dialog.Execute("Shortcut", tasks.join(' '), QString(), name, desc, text, runAs, autoTask));
    return text;
  }

  bool app_ = (EnsureWidgetApplication(), true);  // before the window
  TDesktopIconDialog dialog;
  int runAs = -1, autoTask = -1;
};

TEST_F(ShortcutOptions, TheOptionTextFollowsTheDialogsOrder) {
  const auto with = [](auto change) {
    TShortcutOptions o;
    change(o);
    return ShortcutOptionText(o);
  };
  const struct {
    const char* name;
    QString text;
    const char* expected;
  } rows[] = {
      {"defaults", with([](TShortcutOptions&) {}), " /prompt:delay /hide"},
      {"action fixed", with([](TShortcutOptions& o) { o.ActionChangeable = false; }), " /prompt:delay /hide /noaction"},
      {"action fixed, parallel",
       with([](TShortcutOptions& o) {
         o.ActionChangeable = false;
         o.Parallel = true;
       }),
       " /prompt:delay /parallel /hide"},
      {"everything",
       with([](TShortcutOptions& o) {
         o.Status = 4;
         o.NoSplash = false;
         o.ActionChangeable = false;
         o.Action = saLockDown;
         o.ErrActions = 18;
         o.Other = " /x:1";
       }),
       " /prompt:silent /noaction /end:lockdown /erractions:18 /x:1"},
      {"suspend", with([](TShortcutOptions& o) { o.Action = saHibernate; }), " /prompt:delay /hide /suspend:hibernate"},
      {"quiet, hybrid", with([](TShortcutOptions& o) {
         o.Status = 0;
         o.Action = saHybridDown;
       }),
       " /prompt:quiet /hide /end:hybrid"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.text, row.expected) << row.name;
}

TEST_F(ShortcutOptions, AGivenTextIsReadIntoTheChoices) {
  const struct {
    const char* text;
    int status;
    TShortcutAction action;
    const char* other;
  } rows[] = {
      {" /prompt:silent", 4, saNone, ""},  // written by the dialog, so read too
      {"-PR:Q /e:re", 0, saRestart, ""},
      {"/p:w -s:h", 2, saHibernate, ""},
      {"/prompt:err /end:lo", 3, saLogoff, ""},  // the first value that fits wins
      {"/end:lock /prompt:d", 1, saLockDown, ""},
      {"/end:soon /prompt:loud /parallel /erractions:3 plain", 1, saNone,
       " /end:soon /prompt:loud /parallel /erractions:3"},
      {"\"/user:a b\"", 1, saNone, " \"/user:a b\""},
  };
  for (const auto& row : rows) {
    TShortcutOptions o;
    o.NoSplash = false;
    ReadShortcutOptions(row.text, o);
    EXPECT_EQ(o.Status, row.status) << row.text;
    EXPECT_EQ(o.Action, row.action) << row.text;
    EXPECT_EQ(o.Other, row.other) << row.text;
    EXPECT_FALSE(o.NoSplash) << row.text;
  }
  TShortcutOptions o;
  o.NoSplash = false;
  ReadShortcutOptions("/HI", o);
  EXPECT_TRUE(o.NoSplash);
}


// The noaction rule: "Action changeable by user" unticked writes "noaction"
// only while parallel processing is off, and parallel processing hides it.
TEST_F(ShortcutOptions, NoActionOnlyWithoutParallelProcessing) {
  EXPECT_EQ(Run("", 2, [](TDesktopIconDialog* d) {
              EXPECT_TRUE(d->cbAction->isVisible());
              d->cbAction->click();
            }),
            " /prompt:delay /hide /noaction");
  EXPECT_EQ(autoTask, -1);
  EXPECT_EQ(Run("", 2, [](TDesktopIconDialog* d) {
              d->cbAction->click();
              d->cbParallel->click();
              EXPECT_FALSE(d->cbAction->isVisible());
            }),
            " /prompt:delay /parallel /hide");
}

// An action enables "Action handling on errors", whose dialog edits the mask;
// "None" disables the button again, yet the mask chosen stays in the text.
TEST_F(ShortcutOptions, TheErrorMaskOfAnActionIsKept) {
  const QString text = Run("", 1, [](TDesktopIconDialog* d) {
    EXPECT_FALSE(d->bbErrorAction->isEnabled());
    Button(d, "rbShutdown")->click();
    EXPECT_TRUE(d->bbErrorAction->isEnabled());
    EXPECT_EQ(d->bbErrorAction->toolTip(), "Disable Shutdown on errors");
    ClickInNextModal("ErrorActionDialog", "OKBtn", [](QWidget* e) {
      EXPECT_EQ(e->findChild<QWidget*>("gbSettings")->property("title").toString(), "No Shutdown on these errors");
      e->findChild<QCheckBox*>("cbErr2")->setChecked(true);
      e->findChild<QCheckBox*>("cbErr16")->setChecked(true);
    });
    d->bbErrorAction->click();
    EXPECT_EQ(d->ActErr, 18);
    Button(d, "rbNone")->click();
    EXPECT_FALSE(d->bbErrorAction->isEnabled());
    EXPECT_EQ(d->bbErrorAction->toolTip(), "");
  });
  EXPECT_EQ(text, " /prompt:delay /hide /erractions:18");
}

// Given options show in the controls and come back out, "silent" included;
// words the dialog does not know are kept at the end.
TEST_F(ShortcutOptions, GivenOptionsSurviveEditing) {
  const QString text = Run("/prompt:silent /end:shutdown /parallel", 1, [](TDesktopIconDialog* d) {
    EXPECT_TRUE(Button(d, "rbStatus4")->isChecked());
    EXPECT_TRUE(Button(d, "rbShutdown")->isChecked());
    EXPECT_TRUE(d->bbErrorAction->isEnabled());
    EXPECT_TRUE(d->cbSplash->isChecked());
  });
  EXPECT_EQ(text, " /prompt:silent /hide /end:shutdown /parallel");
}

// "Run as administrator" is offered when the caller's state is 0 or more,
// and its state comes back; -1 hides it and leaves the state alone.
TEST_F(ShortcutOptions, RunAsAdministratorOnlyWhenOffered) {
  runAs = 0;
  Run("", 1, [](TDesktopIconDialog* d) {
    EXPECT_TRUE(d->cbRunAs->isVisible());
    EXPECT_FALSE(d->cbRunAs->isChecked());
    d->cbRunAs->click();
  });
  EXPECT_EQ(runAs, 1);
  runAs = -1;
  Run("", 1, [](TDesktopIconDialog* d) { EXPECT_FALSE(d->cbRunAs->isVisible()); });
  EXPECT_EQ(runAs, -1);
}

// F11 shows the focused control's hint, or for a labelled field its label.
TEST_F(ShortcutOptions, F11ShowsTheHintOrTheLabel) {
  QStringList shown;
  Run("", 1, [&shown](TDesktopIconDialog* d) {
    Button(d, "rbShutdown")->click();
    for (QWidget* control : {static_cast<QWidget*>(d->edShortcut), static_cast<QWidget*>(d->bbErrorAction)}) {
      control->setFocus();
      OnNextModal("ShowMsgDialog", [&shown](QWidget* m) {
        shown << m->findChild<QLabel*>("stInfo")->text();
        m->close();
      });
      QTest::keyClick(control, Qt::Key_F11);
    }
  });
  EXPECT_EQ(shown, (QStringList{"Name of desktop shortcut:", "Disable Shutdown on errors"}));
}

}  // namespace
