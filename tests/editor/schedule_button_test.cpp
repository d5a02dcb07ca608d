// The editor's "Time schedule" button over the main window's slot services.
#include "editor/schedule_button.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "engine/core/prompter.h"
#include "program/slot_services.h"

namespace {

// Slot 4 runs "/t/a.buj"; records what the button asks of the main window.
class TFakeMain : public TSlotServices {
 public:
  // Any other task gets -1, which leads the button straight to adding a slot.
  int AutoTaskIndexOf(const QString& taskFile, int) override { return taskFile == "/t/a.buj" ? 4 : -1; }
  bool AddSchedule(QPoint, const QString& taskName, bool noPrompt) override {
    calls << QString("add %1 %2").arg(taskName).arg(noPrompt);
    // Decides whether the editor closes after an add: the two rows for "/t/b.buj" differ in this
    // value and in closes.
    return bound;
  }
  void ShowAutoBackups(int index) override { calls << QString("show %1").arg(index); }
  QStringList calls;
  bool bound = true;
};

// Replaces the question box: keeps what was asked and returns a prepared answer.
class TChooser : public THeadlessPrompter {
 public:
  TChooser() : THeadlessPrompter({}, nullptr) {}
  int Choose(const QString& title, const QString& text, const QStringList& buttons, int) override {
    asked << title + " | " + text + " | " + buttons.join(",");
    return answer;
  }
  QStringList asked;
  // The position of the button in "Add,Edit": 0 adds, 1 edits, and -1 means the question was
  // cancelled.
  int answer = -1;
};

// The save callback comes first; if it returns false, nothing is asked or called. A task with a
// slot then brings up the question, and choosing "Add" passes noPrompt, since the user has already
// answered. A task without a slot goes to AddSchedule with noPrompt off.
TEST(AltScheduleDialog, TimeScheduleButtonEditsOrAddsASlot) {
  struct Case {
    const char* name;
    QString task;
    bool saved;
    int answer;
    bool bound;
    const char* calls;
    bool asked, closes;
  };
  const Case cases[] = {
      {"a slot, edit", "/t/a.buj", true, 1, true, "show 4", true, true},
      {"a slot, add without a question", "/t/a.buj", true, 0, true, "add /t/a.buj 1", true, true},
      {"a slot, cancelled", "/t/a.buj", true, -1, true, "", true, false},
      {"no slot: add asks", "/t/b.buj", true, -1, true, "add /t/b.buj 0", false, true},
      {"no slot, none bound", "/t/b.buj", true, -1, false, "add /t/b.buj 0", false, false},
      {"not saved", "/t/a.buj", false, 1, true, "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFakeMain main;
    main.bound = c.bound;
    TChooser prompts;
    prompts.answer = c.answer;
    EXPECT_EQ(sbAutoClick(main, prompts, c.task, QPoint(), [&] { return c.saved; }), c.closes);
    EXPECT_EQ(main.calls.join(", "), c.calls);
    EXPECT_EQ(!prompts.asked.isEmpty(), c.asked);
    if (c.asked) {
      // The title names the task file without its folder.
      EXPECT_EQ(prompts.asked.first(),
                "Backup task: a.buj | This task has already a time schedule!\nAdd new or edit existing time "
                "schedule? | Add,Edit");
    }
  }
}

}  // namespace
