#include "widgets/show_memo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QSet>
#include <QListWidget>
#include <QPageLayout>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QtTest/QTest>
#include <memory>

#include "engine/core/prompter.h"
#include "foundation/text_view_data.h"
#include "foundation/window_placement.h"
#include "platform/append_file.h"
#include "support/temp_dir.h"
#include "widget_test_support.h"
#include "widgets/kt_buttons.h"
#include "widgets/text_view.h"

namespace {

// Answers every confirmation with Answer and records the messages.
class TScriptedPrompter : public Prompter {
 public:
  bool Answer = true;
  QStringList Errors, Questions, Shown;
  void ShowError(const QString& text, int) override { Errors << text; }
  void ShowText(const QString&, const QString& text, int) override { Shown << text; }
  bool Confirm(const QString&, const QString& text, bool) override {
    Questions << text;
    return Answer;
  }
  bool ConfirmRetry(const QString& text) override {
    Questions << text;
    return false;
  }
  int Choose(const QString&, const QString& text, const QStringList&, int def) override {
    Questions << text;
    return def;
  }
  TModalResult YesNoCancel(const QString&, TModalResult def) override { return def; }
  bool InputText(const QString&, const QString&, QString&) override { return false; }
  bool InputPassword(const QString&, const QString&, QString&) override { return false; }
  bool ConfirmCertificate(const TCerticateInfo&) override { return false; }
};

constexpr TShowDlgButtons kAllButtons = 511;

// A run log of three runs; errors in the first and the third.
const QByteArray kRunLog =
    "Vaultkeep - Backup task (1)\r\n"                   // line 1
    "  ==> Start: 2026-12-01 10:00\r\n"                 // 2
    "  *** Error copying a.txt\r\n"                     // 3
    "      -> System error: Access denied\r\n"          // 4
    "\r\n"                                              // 5
    "Vaultkeep - Backup task (2)\r\n"                   // 6
    "  ==> Start: 2026-12-02 10:00\r\n"                 // 7
    "    => 3 files copied\r\n"                         // 8
    "\r\n"                                              // 9
    "Vaultkeep - Backup task (3)\r\n"                   // 10
    "  *** Error copying b.txt\r\n"                     // 11
    "  ==> End\r\n";                                    // 12, then the empty line 13

class ShowMemo : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWidgetApplication();
    viewer_ = std::make_unique<TShowTextDialog>();
    viewer_->SetPrompter(&prompter_);
  }
  void TearDown() override { viewer_->hide(); }
  void Show(const QString& file, int line = -1, int codePage = 0) {
    viewer_->Execute("Log", file, "Previous run", "Next run", "Vaultkeep -", "Previous error", "Next error", "  *** ",
                     "Logs|*.log", MainFormCenterPos, line, stShow, kAllButtons, codePage);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer_.get()));
  }
  TTextView* Memo() const { return viewer_->Memo(); }
  qsizetype CaretLine() const { return Memo()->Lines().RowOf(Memo()->Position()) + 1; }
  void Select(qsizetype anchor, qsizetype position) { Memo()->SetSelection(anchor, position); }
  QString StatusLine() const { return viewer_->findChild<QLabel*>("LinePanel")->text(); }
  QString NavMessage() const { return viewer_->findChild<QLabel*>("NavPanel")->text(); }
  void Click(const char* button) {
    auto* b = viewer_->findChild<QPushButton*>(button);
    ASSERT_NE(b, nullptr) << button;
    ASSERT_TRUE(b->isVisible()) << button;
    QTest::mouseClick(b, Qt::LeftButton);
  }

  TTempDir dir_;
  TScriptedPrompter prompter_;
  std::unique_ptr<TShowTextDialog> viewer_;
};

TEST_F(ShowMemo, EveryToolbarButtonShowsItsGlyph) {
  Show(dir_.write("run.log", kRunLog));
  QWidget* toolbar = viewer_->findChild<QWidget*>("pnTop");
  const QList<QPushButton*> buttons = toolbar->findChildren<QPushButton*>();
  ASSERT_EQ(buttons.size(), 13);
  for (QPushButton* pushButton : buttons) {
    SCOPED_TRACE(pushButton->objectName().toStdString());
    auto* button = dynamic_cast<TKtButton*>(pushButton);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    const QIcon& glyph = button->ButtonDraw().Glyph();
    ASSERT_FALSE(glyph.isNull());
    // A drawing, not an empty or uniform square.
    const QImage image = glyph.pixmap(button->iconSize()).toImage();
    EXPECT_EQ(image.size(), button->iconSize());
    QSet<QRgb> colors;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) colors.insert(image.pixel(x, y));
    EXPECT_GE(colors.size(), 3);
  }
  SaveScreenshot(toolbar, "show_memo_toolbar");
}

TEST_F(ShowMemo, OpensUtf8Utf16AndLatin1) {
  const QString text = QString::fromUtf8("Sicherung läuft\r\nGrüße aus Köln\r\n");
  QByteArray utf16("\xFF\xFE");
  utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {{"utf8.log", text.toUtf8()}, {"utf16le.log", utf16}, {"latin1.log", text.toLatin1()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    viewer_->SetCodePage(0);
    viewer_->hide();
    Show(dir_.write(c.name, c.bytes));
    EXPECT_EQ(Memo()->Lines().Text(), QString(text).replace("\r\n", "\n"));
    EXPECT_EQ(viewer_->windowTitle(), "Log [" + dir_.file(c.name) + "]");
    EXPECT_EQ(StatusLine(), " Line: 3 of 3");  // the caret after the last line break
  }
  SaveScreenshot(viewer_.get(), "show_memo_latin1");
  EXPECT_TRUE(prompter_.Errors.isEmpty()) << prompter_.Errors.join("; ").toStdString();
}

TEST_F(ShowMemo, ChosenCodePageRereadsTheFileAndStays) {
  const QString file = dir_.write("plain.log", QString::fromUtf8("Grüße\n").toUtf8());
  Show(file);
  EXPECT_EQ(Memo()->Lines().Text(), QString::fromUtf8("Grüße\n"));
  Click("EncBtn");
  auto* list = viewer_->findChild<QListWidget*>("lbSelect");
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->isVisible());
  EXPECT_EQ(list->item(0)->text(), " Automatic");
  const QList<QListWidgetItem*> found = list->findItems("ANSI - Latin I - (1252)", Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1);
  SaveScreenshot(list->window(), "show_memo_code_pages");
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());
  EXPECT_EQ(viewer_->CodePage(), 1252);
  EXPECT_EQ(Memo()->Lines().Text(), QString::fromUtf8("GrÃ¼ÃŸe\n"));
  viewer_->hide();
  Show(file);  // a later showing keeps the choice
  EXPECT_EQ(Memo()->Lines().Text(), QString::fromUtf8("GrÃ¼ÃŸe\n"));

  // A code page nobody can read: a message, and Windows-1252 from then on.
  viewer_->hide();
  viewer_->SetCodePage(99999);
  Show(file);
  EXPECT_EQ(prompter_.Errors, QStringList({"Invalid code page - Windows default is used!"}));
  EXPECT_EQ(viewer_->CodePage(), 1252);
  EXPECT_EQ(Memo()->Lines().Text(), QString::fromUtf8("GrÃ¼ÃŸe\n"));
}

TEST_F(ShowMemo, ButtonsFollowTheButtonSet) {
  viewer_->Execute("Log", dir_.write("a.log", "x\n"), "", "", "", "", "", "", "", MainFormCenterPos, 1, stShow,
                   ShowDlgButton(sbOpen) | ShowDlgButton(sbPrint), 0);
  for (const char* shown : {"OpenBtn", "UpdateBtn", "PrintBtn", "EndeBtn"})
    EXPECT_TRUE(viewer_->findChild<QPushButton*>(shown)->isVisible()) << shown;
  for (const char* hidden : {"ExportBtn", "FontBtn", "EncBtn", "DeleteBtn", "SearchBtn", "PrevSectBtn", "NextErrBtn"})
    EXPECT_FALSE(viewer_->findChild<QPushButton*>(hidden)->isVisible()) << hidden;
  EXPECT_EQ(viewer_->findChild<QPushButton*>("OpenBtn")->x(), 2);
  EXPECT_EQ(viewer_->findChild<QPushButton*>("UpdateBtn")->x(), 102);
  EXPECT_EQ(viewer_->findChild<QPushButton*>("PrintBtn")->x(), 147);
  QTest::keyClick(viewer_.get(), Qt::Key_Escape);  // closes a viewer beside the other windows
  EXPECT_FALSE(viewer_->isVisible());
}

TEST_F(ShowMemo, MissingFileIsReportedAndNotShown) {
  viewer_->Execute("Log", dir_.file("none.log"), "", "", "", "", "", "", "", MainFormCenterPos, 1, stShow, 511, 0);
  EXPECT_FALSE(viewer_->isVisible());
  EXPECT_EQ(prompter_.Errors, QStringList({"File: \"" + dir_.file("none.log") + "\" not found!"}));
}

TEST_F(ShowMemo, NavigatesSectionsAndErrorsAndSearches) {
  Show(dir_.write("run.log", kRunLog), 1);
  EXPECT_EQ(CaretLine(), 1);
  EXPECT_EQ(StatusLine(), " Line: 1 of 13");

  Click("NextErrBtn");
  EXPECT_EQ(CaretLine(), 3);
  Click("NextSectBtn");
  EXPECT_EQ(CaretLine(), 6);
  EXPECT_EQ(StatusLine(), " Line: 6 of 13");
  Click("NextSectBtn");
  EXPECT_EQ(CaretLine(), 10);
  EXPECT_TRUE(NavMessage().isEmpty());
  Click("NextSectBtn");
  EXPECT_EQ(NavMessage(), "No further sections!");
  EXPECT_EQ(Memo()->Position(), Memo()->Lines().Size());

  Click("PrevErrBtn");
  EXPECT_EQ(CaretLine(), 11);
  Click("PrevSectBtn");
  EXPECT_EQ(CaretLine(), 10);
  // F3 goes on upward for the section text.
  QTest::keyClick(viewer_->Memo(), Qt::Key_F3);
  EXPECT_EQ(CaretLine(), 6);
  QTest::keyClick(viewer_->Memo(), Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(CaretLine(), 10);
  Click("PrevSectBtn");
  Click("PrevSectBtn");
  Click("PrevSectBtn");
  EXPECT_EQ(NavMessage(), "No further sections!");
  EXPECT_EQ(Memo()->Position(), 0);
  Click("NextErrBtn");
  Click("NextErrBtn");
  EXPECT_EQ(CaretLine(), 11);
  Click("NextErrBtn");
  EXPECT_EQ(NavMessage(), "No further errors!");
  SaveScreenshot(viewer_.get(), "show_memo_navigation");

  // Search with the dialog's options; a miss is reported.
  viewer_->FindOptions() = {"B.TXT", true, true, false};
  Memo()->SetCaret(0);
  EXPECT_FALSE(viewer_->FindNext(false));
  EXPECT_EQ(prompter_.Errors.value(0), "\"B.TXT\" not found!");
  viewer_->FindOptions().MatchCase = false;
  EXPECT_TRUE(viewer_->FindNext(false));
  EXPECT_EQ(CaretLine(), 11);
  EXPECT_EQ(Memo()->SelectedText(), "b.txt");

  // Ctrl+F opens the find dialog; its Find button searches in its direction.
  Memo()->SetCaret(0);
  QTest::keyClick(Memo(), Qt::Key_F, Qt::ControlModifier);
  auto* find = viewer_->findChild<QDialog*>("FindDialog");
  ASSERT_TRUE(find && find->isVisible());
  find->findChild<QLineEdit*>("FindEdit")->setText("error copying");
  find->findChild<QRadioButton*>("DirDown")->setChecked(true);
  QTest::mouseClick(find->findChild<QPushButton*>("FindNextBtn"), Qt::LeftButton);
  EXPECT_EQ(CaretLine(), 3);
  QTest::keyClick(Memo(), Qt::Key_F3);
  EXPECT_EQ(CaretLine(), 11);
  EXPECT_EQ(Memo()->SelectedText(), "Error copying");
}

TEST_F(ShowMemo, OnlyRegularFilesAreRead) {
  const QString fifo = dir_.file("pipe.log");
  ASSERT_EQ(RunShell("mkfifo '" + fifo + "'"), 0);
  for (const QString& name : {fifo, QStringLiteral("/dev/zero")}) {
    viewer_->hide();
    Show(name);
    EXPECT_EQ(Memo()->Lines().Text(), "*** Error loading file: \"" + name + "\"");
  }
}

TEST_F(ShowMemo, LinePositionAndZeroBytes) {
  Show(dir_.write("one.log", "single line"), 1);  // line 1 of a one-line file: the end
  EXPECT_EQ(Memo()->Position(), 11);
  viewer_->hide();
  Show(dir_.write("zero.log", QByteArray("ab\0\0cd\r\nef\r\ngh\r\n", 16)), 2);
  EXPECT_EQ(Memo()->Lines().Text(), "abcd\nef\ngh\n");
  EXPECT_EQ(CaretLine(), 2);
}

TEST_F(ShowMemo, DeletingTheSelectionRewritesTheFile) {
  const QString file = dir_.write("run.log", kRunLog);
  Show(file, 1, 28591);
  Select(Memo()->Lines().RowStart(5), Memo()->Lines().RowStart(9));

  prompter_.Answer = false;
  Click("DeleteBtn");
  EXPECT_EQ(ReadWholeFile(file), kRunLog);

  prompter_.Answer = true;
  QTest::keyClick(Memo(), Qt::Key_Delete);  // as the button, on the key's release
  EXPECT_EQ(prompter_.Questions, QStringList({"Delete selected text?", "Delete selected text?"}));
  QByteArray expected = "\xEF\xBB\xBF" + kRunLog;
  expected.remove(expected.indexOf("Vaultkeep - Backup task (2)"),
                  expected.indexOf("Vaultkeep - Backup task (3)") - expected.indexOf("Vaultkeep - Backup task (2)"));
  EXPECT_EQ(ReadWholeFile(file), expected);
  EXPECT_EQ(CaretLine(), 6);
  EXPECT_EQ(StatusLine(), " Line: 6 of 9");
  EXPECT_TRUE(viewer_->isVisible());
}

TEST_F(ShowMemo, FailedRewriteLeavesTheOldFile) {
  const QString sub = dir_.path() + "/ro";
  const QString file = dir_.write("ro/run.log", kRunLog);
  Show(file, 1);
  ASSERT_EQ(RunShell("mount --bind '" + sub + "' '" + sub + "' && mount -o remount,ro,bind '" + sub + "'"), 0)
      << "a read-only bind mount needs root";
  Select(0, 10);
  viewer_->DeleteClicked();
  RunShell("umount '" + sub + "'");
  EXPECT_EQ(ReadWholeFile(file), kRunLog);
  EXPECT_EQ(prompter_.Errors.size(), 1);
  EXPECT_EQ(Memo()->Lines().Text(), QString::fromUtf8(kRunLog).replace("\r\n", "\n"));
}

// A run that writes the log, or lines written since it was shown, keep the
// selection from being deleted: the rewrite would lose them.
TEST_F(ShowMemo, SelectionStaysInALogInUseOrChanged) {
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held ? "held by a run" : "grown since shown");
    const QString file = dir_.write(held ? "held.log" : "grown.log", kRunLog);
    viewer_->hide();
    Show(file, 1);
    int fd = -1;
    if (held) {
      ASSERT_EQ(OpenAppendLocked(file, 0644, fd), 0);
    } else {
      ASSERT_EQ(RunShell("printf 'late line\\r\\n' >> '" + file + "'"), 0);
    }
    const QByteArray before = ReadWholeFile(file);
    prompter_.Errors.clear();
    Select(0, 10);
    viewer_->DeleteClicked();
    EXPECT_EQ(ReadWholeFile(file), before);
    EXPECT_EQ(prompter_.Errors.size(), 1);
    EXPECT_TRUE(Memo()->HasSelection());
    if (held) ::close(fd);
    // Free or shown again, the selection goes.
    if (!held) Click("UpdateBtn");
    Select(0, 10);
    viewer_->DeleteClicked();
    EXPECT_EQ(ReadWholeFile(file).mid(3, 10), before.mid(10, 10));
  }
}

TEST_F(ShowMemo, DeletingTheFile) {
  const QString file = dir_.write("gone.log", "text\n");
  Show(file);
  Click("DeleteBtn");
  EXPECT_EQ(prompter_.Questions, QStringList({"Delete file \"" + file + "\"?"}));
  EXPECT_TRUE(ReadWholeFile(file).isEmpty());
  EXPECT_EQ(RunShell("test -e '" + file + "'"), 1);
  EXPECT_TRUE(Memo()->Lines().Text().isEmpty());
}

TEST_F(ShowMemo, ExportWritesAZipWithOneEntry) {
  const QString file = dir_.write("logs/Run.log", kRunLog);
  Show(file);
  EXPECT_TRUE(viewer_->ProposedExportName().endsWith("/Run.zip"));
  const QString zip = dir_.file("out/Run.zip");
  RunShell("mkdir -p '" + dir_.file("out") + "'");
  ASSERT_TRUE(viewer_->ExportTo(zip)) << prompter_.Errors.join("; ").toStdString();
  EXPECT_EQ(viewer_->ExportPath(), dir_.file("out/"));
  QByteArray listing;
  ASSERT_EQ(RunShell("unzip -l '" + zip + "'", &listing), 0);
  EXPECT_TRUE(listing.contains(" Run.log\n")) << listing.toStdString();
  EXPECT_TRUE(listing.contains("1 file")) << listing.toStdString();
  QByteArray content;
  ASSERT_EQ(RunShell("unzip -p '" + zip + "' Run.log", &content), 0);
  EXPECT_EQ(content, kRunLog);
}

TEST_F(ShowMemo, PrintsPagesWithHeaderToPdf) {
  QByteArray log;
  for (int i = 1; i <= 150; ++i) log += "Line " + QByteArray::number(i) + "\r\n";
  log += QByteArray("C:\\a\\very\\long\\path\\") + QByteArray(200, 'x') + "\r\n";
  const QString file = dir_.write("print.log", log);
  Show(file);
  const QString pdf = dir_.file("out.pdf");
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf);
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  ASSERT_TRUE(viewer_->PrintText(true, false, &printer));

  // A4 without printer margins: 2970 units high; text from 246 to below 2820 every 38 units.
  const int perPage = (2820 - 246 + 37) / 38;
  EXPECT_EQ(perPage, 68);
  QByteArray info;
  ASSERT_EQ(RunShell("pdfinfo '" + pdf + "'", &info), 0) << "pdfinfo (Debian package poppler-utils) is needed";
  EXPECT_TRUE(QString::fromUtf8(info).contains(QRegularExpression("Pages: +3\n"))) << info.toStdString();
  QByteArray text;
  ASSERT_EQ(RunShell("pdftotext -layout '" + pdf + "' -", &text), 0);
  EXPECT_TRUE(text.contains("Page: 1")) << text.toStdString();
  EXPECT_TRUE(text.contains("Page: 3"));
  EXPECT_TRUE(text.contains("File: ")) << text.toStdString();
  EXPECT_TRUE(text.contains("Line 68\n"));
  EXPECT_TRUE(text.contains("* xxxx"));

  // The selection's lines only: part of line 10 to part of line 12.
  Select(Memo()->Lines().RowStart(11) + 3, Memo()->Lines().RowStart(9) + 2);
  const QString selectionPdf = dir_.file("selection.pdf");
  printer.setOutputFileName(selectionPdf);
  ASSERT_TRUE(viewer_->PrintText(true, true, &printer));
  text.clear();
  ASSERT_EQ(RunShell("pdftotext -layout '" + selectionPdf + "' -", &text), 0);
  EXPECT_TRUE(text.contains("Line 10\n"));
  EXPECT_TRUE(text.contains("Line 12\n"));
  EXPECT_FALSE(text.contains("Line 13\n"));
  EXPECT_FALSE(text.contains("Line 9\n")) << text.toStdString();
}

}  // namespace

// The viewer its owner keeps beside other windows stays open and on its file
// while a modal showing (another log, the change list) comes and goes, and
// goes with its owner.
TEST(TextViewer, AModalShowingLeavesTheOwnersViewerOpen) {
  EnsureWidgetApplication();
  TTempDir dir;
  const QString run = dir.write("run.log", kRunLog);
  const QString other = dir.write("other.log", "other\n");
  QPointer<TShowTextDialog> kept;
  {
    TTextViewer viewer;
    viewer.Show("Log", run, NoStoredViewPos, stShow, 0, TPrinterSettings(), true, 0);
    kept = viewer.Window();
    ASSERT_TRUE(kept && kept->isVisible());
    QString modalFile;
    OnNextModal("ShowTextDialog", [&](QWidget* w) {
      modalFile = static_cast<TShowTextDialog*>(w)->TextName();
      w->close();
    });
    ShowTextFile("Other", other, NoStoredViewPos, 0, TPrinterSettings(), true, 0);
    EXPECT_EQ(modalFile, other);
    ASSERT_TRUE(kept && kept->isVisible());
    EXPECT_EQ(kept->TextName(), run);
    viewer.CloseShown();
    EXPECT_FALSE(kept->isVisible());
  }
  EXPECT_TRUE(kept.isNull());
}
