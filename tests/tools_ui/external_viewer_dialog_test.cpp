/*
 * Runs the modal dialog behind SelectExternalPrograms and checks what comes back through its three
 * string arguments. The call blocks until the dialog closes, so a test first arms ClickInNextModal
 * with a callback that inspects and edits the fields, and the named button is pressed after it. OK
 * hands the edited fields back with a true result, while Cancel gives false and leaves the strings
 * alone.
 */
#include "tools/ui/external_viewer_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>

#include "widgets/widget_test_support.h"

namespace {

class ExternalViewer : public ::testing::Test {
 protected:
  void SetUp() override { EnsureWidgetApplication(); }
};

QLineEdit* Edit(QWidget* w, const char* name) { return w->findChild<QLineEdit*>(name); }

TEST_F(ExternalViewer, OkCopiesTheFieldsBackAndAChosenWinMergeBringsItsOptions) {
  QString view = "/usr/bin/less", comp = "", opt = "keep";
  ClickInNextModal("ExternalViewerDialog", "OKBtn", [](QWidget* w) {
    EXPECT_EQ(Edit(w, "edViewer")->text(), "/usr/bin/less");
    EXPECT_EQ(Edit(w, "edOptions")->text(), "keep");
    // Called directly, as if a program had been picked, so no file picker opens. The path selects
    // the options: "keep" gives way to the WinMerge set.
    static_cast<TExternalViewerDialog*>(w)->CompareProgChosen("/opt/winmerge/WinMergeU");
    EXPECT_EQ(Edit(w, "edOptions")->text(), "/e /x /s /u /wl /wr");
    // The blanks around the path are deliberate: OK returns it trimmed, as "/usr/bin/mousepad".
    Edit(w, "edViewer")->setText("  /usr/bin/mousepad ");
    SaveScreenshot(w, "external_viewer_dialog");
  });
  EXPECT_TRUE(SelectExternalPrograms(view, comp, opt));
  EXPECT_EQ(view, "/usr/bin/mousepad");
  EXPECT_EQ(comp, "/opt/winmerge/WinMergeU");
  EXPECT_EQ(opt, "/e /x /s /u /wl /wr");
}

TEST_F(ExternalViewer, AnotherProgramEmptiesTheOptionsAndCancelKeepsEverything) {
  QString view = "v", comp = "c", opt = "o";
  ClickInNextModal("ExternalViewerDialog", "CancelBtn", [](QWidget* w) {
    // Only the dialog's fields change here. The options go from "o" to empty inside it, yet the
    // caller's string is still "o" after Cancel.
    static_cast<TExternalViewerDialog*>(w)->CompareProgChosen("/usr/bin/meld");
    EXPECT_EQ(Edit(w, "edCompare")->text(), "/usr/bin/meld");
    EXPECT_EQ(Edit(w, "edOptions")->text(), "");
  });
  EXPECT_FALSE(SelectExternalPrograms(view, comp, opt));
  EXPECT_EQ(view, "v");
  EXPECT_EQ(comp, "c");
  EXPECT_EQ(opt, "o");
}

// In each look, for review: the notes speak of this system's desktop, and
// German leaves no text in English.
TEST_F(ExternalViewer, EachLookSpeaksOfTheDesktop) {
  for (const TLook look : kLooks) {
    // Lives for one pass of the loop, so the dialog is built and closed under this look.
    TLookScope scope(look);
    QString view, comp, opt;
    ClickInNextModal("ExternalViewerDialog", "CancelBtn", [&scope, look](QWidget* w) {
      QStringList notes;
      for (const QLabel* label : w->findChildren<QLabel*>()) notes << label->text();
      EXPECT_FALSE(notes.join('\n').contains("Windows")) << notes.join('\n').toStdString();
      const QString desktop = look == TLook::German ? "Standardanwendung der Arbeitsumgebung" : "desktop's default application";
      EXPECT_TRUE(notes.join('\n').contains(desktop)) << notes.join('\n').toStdString();
      if (look == TLook::German) {
        EXPECT_EQ(UntranslatedTexts(w), QStringList());
      }
      SaveScreenshot(w, "external_viewer_dialog_" + scope.Name());
    });
    EXPECT_FALSE(SelectExternalPrograms(view, comp, opt));
  }
}

}  // namespace
