#include "tools/ui/external_viewer_dialog.h"

#include <gtest/gtest.h>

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
    static_cast<TExternalViewerDialog*>(w)->CompareProgChosen("/opt/winmerge/WinMergeU");
    EXPECT_EQ(Edit(w, "edOptions")->text(), "/e /x /s /u /wl /wr");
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
    static_cast<TExternalViewerDialog*>(w)->CompareProgChosen("/usr/bin/meld");
    EXPECT_EQ(Edit(w, "edCompare")->text(), "/usr/bin/meld");
    EXPECT_EQ(Edit(w, "edOptions")->text(), "");
  });
  EXPECT_FALSE(SelectExternalPrograms(view, comp, opt));
  EXPECT_EQ(view, "v");
  EXPECT_EQ(comp, "c");
  EXPECT_EQ(opt, "o");
}

}  // namespace
