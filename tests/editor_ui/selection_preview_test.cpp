// The editor's previews offscreen: the listing of an entry through the
// preview window's folder filter and search, the list of all checked entries,
// and the window's kept geometry.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QListWidget>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "editor/ui/backup_editor.h"
#include "editor/ui/selection_preview.h"
#include "foundation/unicode_ini_file.h"
#include "support/answering_prompter.h"
#include "widgets/widget_test_support.h"
#include "editor_ui/editor_window_parts.h"

namespace {

// Keeps the arguments of the latest preview request, so that a test can check them and then feed
// them to a real preview window.
struct TShown {
  QString title, base, hint;
  TPreviewOptions options = 0;
  std::vector<TSelectionLine> lines;
  int calls = 0;
};

// Splits a preview into its two halves: the editor builds the listing, which the hook catches in
// shown, and the tests pass that to a TShowFilePreview of their own. The editor opens no window
// itself.
class SelectionPreview : public ::testing::Test, protected TEditorWindowParts {
 protected:
  void SetUp() override {
    task.Prompts = &prompts;
    TakeSourceDirsAsGiven();
    // Every file has 100 bytes, so totals can be worked out from the number of files: the three
    // under "one" make 300 B.
    for (const char* name : {"one/Report.DOC", "one/notes.txt", "one/sub/deep.doc", "two/x.bin"})
      tmp.write(name, QByteArray(100, 'x'));
    dialogs.ShowPreviewWith = [this](const QString& title, const QString& base, const QString& hint,
                                TPreviewOptions options, const std::vector<TSelectionLine>& lines) {
      // The new value is built completely before it is assigned, so shown.calls + 1 still reads
      // the old count and the counter survives the overwrite.
      shown = {title, base, hint, options, lines, shown.calls + 1};
    };
    editor.resize(1000, 700);
    editor.show();
    // The returned positions are checked because the tests address the entries by index: "one" is
    // 0 and "two" is 1.
    ASSERT_EQ(editor.AddSourceDir(tmp.file("one"), false), 0);
    ASSERT_EQ(editor.AddSourceDir(tmp.file("two"), false), 1);
  }
  static QStringList Names(const TShowFilePreview& preview) {
    QStringList names;
    for (int i = 0; i < preview.RowCount(); ++i) names << preview.RowTexts(i)[0];
    return names;
  }
  // The values of TPreviewDirs are the button ids in the group, and a real click drives the same
  // path as a user's choice.
  void ShowDirs(TShowFilePreview& preview, TPreviewDirs dirs) {
    preview.dirs_->button(dirs)->click();
  }

  TAnsweringPrompter prompts;
  TShown shown;
};

}  // namespace

TEST_F(SelectionPreview, AnEntryWithAllFoldersExcludedShowsOnlyHashRowsUnderAll) {
  editor.SelectedDirBox->setCurrentRow(0);
  TExtensionList& entry = *task.SourceList[0];
  entry.IncludeDirs = true;  // "Tagged only" with nothing tagged
  editor.PreviewBtnClick();
  ASSERT_EQ(shown.calls, 1);
  EXPECT_EQ(shown.title, "Preview of backup selection");
  EXPECT_EQ(shown.hint, "No files");
  TShowFilePreview preview;
  preview.Prepare(shown.title, shown.base, shown.hint, shown.options, shown.lines);
  preview.show();
  // The two folders, "one" and "one/sub", are both excluded, so the filter the window starts with
  // hides them. "All" brings up exactly these two, and "not empty" hides them again as they have
  // no files to show.
  EXPECT_EQ(preview.RowCount(), 0);  // "Only selected"
  ShowDirs(preview, pdAll);
  ASSERT_EQ(preview.RowCount(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(preview.RowTexts(i)[1], "excluded");
  ShowDirs(preview, pdNotEmpty);
  EXPECT_EQ(preview.RowCount(), 0);

  // Inverted, in "Tagged only" mode, "#" rows are the folders "not excluded".
  editor.pmiExludePreviewClick();
  EXPECT_EQ(shown.title, "Preview of excluded files");
  EXPECT_TRUE(HasPreviewOption(shown.options, poExclude));
}

TEST_F(SelectionPreview, AllFilesToBeBackedUpListCheckedEntriesWithFullPaths) {
  // Unchecking the second entry takes "two" and its x.bin out of the listing, which leaves three
  // files of 100 bytes.
  task.SourceList[1]->Selected = false;
  editor.pmiBackupInfoClick();
  ASSERT_EQ(shown.calls, 1);
  EXPECT_EQ(shown.base, "All selected directories");
  EXPECT_EQ(shown.options, PreviewOptions({poNotEmpty, poNoDirSel}));
  QStringList folders;
  // The first character of a line marks a folder and is cut off to get its path; the remaining
  // lines are files and are skipped.
  for (const TSelectionLine& line : shown.lines)
    if (line.Text.startsWith('*') || line.Text.startsWith('#')) folders << line.Text.mid(1);
  EXPECT_EQ(folders, QStringList({tmp.file("one"), tmp.file("one/sub")}));
  EXPECT_EQ(shown.hint, "3 files totaling 300 B");

  TShowFilePreview preview;
  preview.Prepare(shown.title, shown.base, shown.hint, shown.options, shown.lines);
  preview.show();
  // The options decide the window's state: poNoDirSel hides the folder choice, and poNotEmpty
  // fixes the filter at folders with content.
  EXPECT_FALSE(preview.rgDirs->isVisible());
  EXPECT_EQ(preview.Dirs(), pdNotEmpty);
  EXPECT_EQ(Names(preview).front(), tmp.file("one"));
}

TEST_F(SelectionPreview, SearchFindsFilesByMaskAndPartWithoutCase) {
  editor.SelectedDirBox->setCurrentRow(0);
  editor.PreviewBtnClick();
  TShowFilePreview preview;
  preview.Prepare(shown.title, shown.base, shown.hint, shown.options, shown.lines);
  preview.resize(700, 420);
  preview.show();
  ASSERT_EQ(Names(preview).size(), 5);  // two folders, three files
  preview.edSearch->setText("*.doc");
  preview.btSearch->click();
  // The row is asserted before it is used as an index, since a search without a hit need not leave
  // a valid one.
  ASSERT_GE(preview.CurrentRow(), 0);
  EXPECT_EQ(preview.RowTexts(preview.CurrentRow())[0], "Report.DOC");
  // "Next" goes on from the current row and skips notes.txt, so the mask and not just the position
  // decides. After deep.doc there are no hits left, and one more click ends in a message box
  // instead of starting again at the top.
  preview.btSearchNext->click();
  EXPECT_EQ(preview.RowTexts(preview.CurrentRow())[0], "deep.doc");
  QString info;
  OnNextModal("ShowMsgDialog", [&info](QWidget* d) {
    info = d->findChild<QLabel*>("stInfo")->text();
    d->close();
  });
  preview.btSearchNext->click();
  EXPECT_EQ(info, "No more matches found!");
  // Without a wildcard the text is looked for as a part of the name, and case does not count:
  // "NOTES" finds notes.txt.
  preview.edSearch->setText("NOTES");
  preview.btSearch->click();
  EXPECT_EQ(preview.RowTexts(preview.CurrentRow())[0], "notes.txt");
  EXPECT_EQ(preview.RowTexts(preview.CurrentRow())[2], "100 B");
  EXPECT_FALSE(QImage(SaveScreenshot(&preview, "selection_preview")).isNull());
}

TEST_F(SelectionPreview, TheWindowKeepsItsGeometryInTheProgramIni) {
  const QString ini = tmp.file("vk.ini");
  const std::vector<TSelectionLine> lines = {{"*./", 0}};
  {
    // The inner block destroys the window before the ini is read, so the numbers checked are those
    // it left in the file.
    TShowFilePreview preview;
    preview.Init(ini);
    preview.Prepare("t", "/", "", 0, lines);
    preview.resize(733, 411);
  }
  const TUnicodeIniFile file = TUnicodeIniFile::CreateForRead(ini);
  EXPECT_EQ(file.ReadInteger("Preview", "Width", 0), 733);
  EXPECT_EQ(file.ReadInteger("Preview", "Height", 0), 411);
  TShowFilePreview again;
  again.Init(ini);
  EXPECT_EQ(again.size(), QSize(733, 411));
  // Only the first name counts.
  again.Init(tmp.file("other.ini"));
  again.resize(640, 400);
}
