// The editor's page "Types" and side page "File types" offscreen: moves of
// types with the rows they select, the type filter's hold on the controls,
// the drawn size gauge, and the presets with their files.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>

#include "editor/type_lists.h"
#include "editor/ui/backup_editor.h"
#include "foundation/text_filter.h"
#include "foundation/unicode_ini_file.h"
#include "foundation/window_placement.h"
#include "support/answering_prompter.h"
#include "widgets/widget_test_support.h"
#include "editor_ui/editor_window_parts.h"

namespace {

class TypePagesBase : public ::testing::Test, protected TEditorWindowParts {
 protected:
  void SetUp() override {
    task.Prompts = &prompts;
    TakeSourceDirsAsGiven();
    // Six types; the sizes put DOC in the lime part of the gauge and ZIP in the red.
    const struct {
      const char* name;
      int size;
    } files[] = {{"a.doc", 61440}, {"b.txt", 10}, {"c.jpg", 20}, {"d.png", 30}, {"e.zip", 3 << 20}, {"README", 40}};
    for (const auto& f : files) tmp.write(QString("src/") + f.name, QByteArray(f.size, 'x'));
    editor.resize(1000, 700);
    editor.show();
    ASSERT_EQ(editor.AddSourceDir(tmp.file("src"), false), 0);
    editor.ShowSourceEntry(0, true, true, false, true);
    editor.ShowSelectionPage(editor.tsTypes);
    entry = task.SourceList[0].get();
  }
  static QStringList Captions(const QTreeWidget* view) {
    QStringList rows;
    for (int i = 0; i < view->topLevelItemCount(); ++i) rows << view->topLevelItem(i)->text(0);
    return rows;
  }
  static void SelectRows(QTreeWidget* view, std::initializer_list<int> rows) {
    view->clearSelection();
    for (int row : rows) view->topLevelItem(row)->setSelected(true);
  }
  static int SelectedRow(const QTreeWidget* view) {
    const QList<QTreeWidgetItem*> selected = view->selectedItems();
    return selected.size() == 1 ? view->indexOfTopLevelItem(selected.front()) : -1;
  }
  static void ExpectDense(const TTypeList& list) {
    for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].Data.Index, int(i)) << list[i].Key.toStdString();
  }
  int64_t Total(const TTypeList& list) const {
    int64_t bytes = 0;
    for (const TTypeItem& t : list) bytes += t.Data.SizeCount;
    return bytes;
  }
  void EnterName(const QString& name) {
    OnNextModal("TextEingabe", [name](QWidget* d) {
      d->findChild<QLineEdit*>("TextFeld1")->setText(name);
      d->findChild<QAbstractButton*>("OKBtn")->click();
    });
  }
  QStringList PresetItems() const {
    QStringList items;
    for (int i = 0; i < editor.FilterListe->count(); ++i) items << editor.FilterListe->itemText(i);
    return items;
  }
  QStringList TypenItems() const {
    QStringList items;
    for (int i = 0; i < editor.TypenListe->count(); ++i) items << editor.TypenListe->item(i)->text();
    return items;
  }

  TAnsweringPrompter prompts;
  TExtensionList* entry = nullptr;
};

class TypeLists : public TypePagesBase {};
class TypePresets : public TypePagesBase {};

}  // namespace

TEST_F(TypeLists, MovesSelectTheRememberedRowsAndKeepIndicesAndTotals) {
  editor.AlleAusBtn->click();
  ASSERT_EQ(Captions(editor.lvExclude), QStringList({"<none>", "DOC", "JPG", "PNG", "TXT", "ZIP"}));
  EXPECT_TRUE(entry->Include.empty());
  EXPECT_EQ(task.EditStatus, esChanged);

  // Rows 2 and 5 (DOC, TXT) to "Only these": row 2 of "All except" is selected after.
  SelectRows(editor.lvExclude, {1, 4});
  editor.AnBtn->click();
  EXPECT_EQ(Captions(editor.lvExclude), QStringList({"<none>", "JPG", "PNG", "ZIP"}));
  EXPECT_EQ(SelectedRow(editor.lvExclude), 1);
  EXPECT_EQ(Captions(editor.lvInclude), QStringList({"DOC", "TXT"}));
  ExpectDense(entry->Include);
  ExpectDense(entry->Exclude);
  EXPECT_EQ(entry->IBytes, Total(entry->Include));
  EXPECT_EQ(entry->IBytes, 61440 + 10);
  EXPECT_EQ(entry->EBytes, Total(entry->Exclude));

  // The other way: rows 2 and 5 of six; four rows remain, so the last is selected.
  editor.AlleAnBtn->click();
  ASSERT_EQ(editor.lvInclude->topLevelItemCount(), 6);
  SelectRows(editor.lvInclude, {1, 4});
  editor.AusBtn->click();
  EXPECT_EQ(Captions(editor.lvInclude), QStringList({"<none>", "JPG", "PNG", "ZIP"}));
  EXPECT_EQ(SelectedRow(editor.lvInclude), 3);
  EXPECT_EQ(Captions(editor.lvExclude), QStringList({"DOC", "TXT"}));
  ExpectDense(entry->Include);
  ExpectDense(entry->Exclude);
  EXPECT_EQ(entry->EBytes, 61440 + 10);

  // Files without extension: shown as "<none>", kept and stored as "<ohne>".
  EXPECT_GE(FindTypeKey(entry->Include, "<ohne>"), 0);
  editor.ExcludeRB->click();
  EXPECT_EQ(entry->InclMode, buExclude);
  SelectRows(editor.lvInclude, {0});
  editor.AusBtn->click();
  const QString file = tmp.file("t.buj");
  ASSERT_TRUE(editor.Session().SaveNew(file));
  const QByteArray bytes = ReadWholeFile(file);
  const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
  EXPECT_TRUE(text.contains("<ohne>")) << text.toStdString();
  EXPECT_FALSE(text.contains("<none>"));

  editor.pcMain->setCurrentIndex(0);
  editor.ShowSelectionPage(editor.tsTypes);
  EXPECT_FALSE(QImage(SaveScreenshot(&editor, "editor_types")).isNull());
}

TEST_F(TypeLists, ATypeFilterDisablesTheMovesAndShowsItsMode) {
  for (TFilterMode mode : {fmInclude, fmExclude}) {
    entry->EFilter->SetFilter("DOC");
    entry->EFilter->SetMode(mode);
    editor.ShowSourceEntry(0, true, true, false, true);
    for (QWidget* w : std::initializer_list<QWidget*>{editor.IncludeRB, editor.ExcludeRB, editor.AnBtn, editor.AusBtn,
                                                      editor.AlleAnBtn, editor.AlleAusBtn, editor.UseFilterBtn})
      EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_EQ(editor.IncludeRB->isChecked(), mode == fmInclude);
    EXPECT_EQ(editor.ExcludeRB->isChecked(), mode == fmExclude);
  }
  // Clicks on disabled moves change nothing.
  const size_t before = entry->Include.size();
  editor.AlleAusBtn->click();
  editor.AusBtnClick();
  EXPECT_EQ(entry->Include.size(), before);
  entry->EFilter->SetMode(fmOff);
  editor.ShowSourceEntry(0, true, true, false, true);
  EXPECT_TRUE(editor.AnBtn->isEnabled());
  EXPECT_TRUE(editor.UseFilterBtn->isEnabled());
}

TEST_F(TypeLists, SizeColumnSortsAndDrawsTheGaugeWhereTheTableSays) {
  editor.AlleAnBtn->click();
  QTreeWidget* view = editor.lvInclude;
  editor.resize(1000, 900);
  view->setMinimumHeight(220);
  view->header()->resizeSection(0, 80);
  editor.lvColumnClick(view, 2);  // descending first
  ASSERT_EQ(Captions(view).mid(0, 2), QStringList({"ZIP", "DOC"}));
  editor.lvColumnClick(view, 2);
  EXPECT_EQ(Captions(view).back(), "ZIP");
  editor.lvColumnClick(view, 0);
  EXPECT_EQ(Captions(view).front(), "<none>");
  view->clearSelection();
  view->setCurrentItem(nullptr);

  const QImage image = view->viewport()->grab().toImage();
  const int dpi = view->logicalDpiX();
  const auto s = [dpi](int n) { return ScaleForPpi(n, dpi); };
  const auto pixel = [&](const QString& type, int x, int y) {
    QTreeWidgetItem* item = view->findItems(type, Qt::MatchExactly).front();
    const QRect cell = view->visualRect(view->indexFromItem(item, 2));
    return QColor(image.pixel(cell.left() + s(x), cell.top() + s(y)));
  };
  const QColor lime(0, 255, 0), red(Qt::red), yellow(Qt::yellow), black(Qt::black);
  // DOC, 60 KiB: lime with 3 yellow rows at the bottom (10 to 12).
  EXPECT_EQ(TypeGauge(61440).Level, 3);
  EXPECT_EQ(pixel("DOC", 4, 5), lime);
  EXPECT_EQ(pixel("DOC", 4, 11), yellow);
  EXPECT_EQ(pixel("DOC", 2, 2), black);
  // ZIP, 3 MiB: red with level 2, so yellow down to row 10 and red below.
  EXPECT_EQ(TypeGauge(3 << 20).Level, 2);
  EXPECT_EQ(pixel("ZIP", 4, 5), yellow);
  EXPECT_EQ(pixel("ZIP", 4, 12), red);
  // A tiny type: lime, no yellow.
  EXPECT_EQ(pixel("TXT", 4, 12), lime);
}

TEST_F(TypePresets, PresetsNewApplyDeleteAndTheirFiles) {
  editor.ShowSidePage(editor.tsFTypes);
  editor.AlleAusBtn->click();
  SelectRows(editor.lvExclude, {1});  // DOC
  editor.AnBtn->click();
  editor.IncludeRB->click();
  EnterName("Docs");
  editor.NeuFilterBtn->click();
  EnterName("archive");
  editor.NeuFilterBtn->click();
  ASSERT_EQ(PresetItems(), QStringList({"archive", "Docs"}));
  EXPECT_EQ(editor.FilterListe->currentText(), "archive");
  EXPECT_EQ(TypenItems(), QStringList({"DOC"}));
  EXPECT_EQ(editor.FilterTyp->text(), "only these file types");

  // A name that exists updates that preset.
  editor.ExcludeRB->click();
  EnterName("DOCS");
  editor.NeuFilterBtn->click();
  EXPECT_EQ(PresetItems().size(), 2);
  EXPECT_EQ(editor.FilterListe->currentText(), "Docs");
  EXPECT_EQ(editor.FilterTyp->text(), "all except these file types");
  EXPECT_EQ(TypenItems(), QStringList({"<none>", "JPG", "PNG", "TXT", "ZIP"}));
  EXPECT_EQ(editor.Settings.Presets[1].Exclude.size(), 5);

  // Apply "archive" (only DOC) to the entry.
  editor.FilterListe->setCurrentIndex(0);
  editor.UseFilterBtn->click();
  EXPECT_EQ(entry->InclMode, buInclude);
  EXPECT_EQ(Captions(editor.lvInclude), QStringList({"DOC"}));
  EXPECT_EQ(editor.IncludeRB->isChecked(), true);

  // Save "archive" to a file; loading it again asks before overwriting.
  const QString file = tmp.file("archive.but");
  dialogs.ChooseTypeListFileWith = [&](const QString&, const QString&, bool) { return file; };
  editor.SaveFilterBtn->click();
  EXPECT_EQ(ReadTypeListFile(file).Include, QStringList({"DOC"}));
  editor.Settings.Presets[0].Include = {"OTHER"};
  prompts.answer = false;
  editor.LoadFilterBtn->click();
  EXPECT_EQ(prompts.asked.back(), "Overwrite existing type list?");
  EXPECT_EQ(editor.Settings.Presets[0].Include, QStringList({"OTHER"}));
  prompts.answer = true;
  editor.LoadFilterBtn->click();
  EXPECT_EQ(editor.Settings.Presets[0].Include, QStringList({"DOC"}));
  // A new name adds a preset without a question.
  TTypeListPreset pics{"Pictures", 0, {"JPG", "PNG"}, {}};
  WriteTypeListFile(file, pics, "1");
  const int asked = prompts.asked.size();
  editor.LoadFilterBtn->click();
  EXPECT_EQ(prompts.asked.size(), asked);
  EXPECT_EQ(PresetItems(), QStringList({"archive", "Docs", "Pictures"}));
  EXPECT_EQ(editor.FilterListe->currentText(), "Pictures");
  EXPECT_EQ(TypenItems(), QStringList({"JPG", "PNG"}));
  EXPECT_FALSE(QImage(SaveScreenshot(&editor, "editor_presets")).isNull());

  // Deleting the first of several leaves none selected and the list empty.
  editor.FilterListe->setCurrentIndex(0);
  editor.DelFilterBtn->click();
  EXPECT_EQ(prompts.asked.back(), "Delete file type list:\n\"archive\"?");
  EXPECT_EQ(PresetItems(), QStringList({"Docs", "Pictures"}));
  EXPECT_EQ(editor.FilterListe->currentIndex(), -1);
  EXPECT_TRUE(TypenItems().isEmpty());
  // Deleting the last selects the new last.
  editor.FilterListe->setCurrentIndex(1);
  editor.DelFilterBtn->click();
  EXPECT_EQ(editor.FilterListe->currentText(), "Docs");

  // Through the program INI and back.
  const QString ini = tmp.file("vk.ini");
  editor.SaveToIni(ini);
  editor.Settings.Presets.clear();
  editor.FillFilterListe(-1);
  editor.LoadFromIni(ini);
  EXPECT_EQ(PresetItems(), QStringList({"Docs"}));
}

TEST_F(TypePresets, TheHundredAndFirstPresetIsRefused) {
  for (int i = 0; i < kMaxTypePresets; ++i)
    editor.Settings.Presets.push_back({QString("p%1").arg(i, 3, 10, QChar('0')), 1, {}, {"TMP"}});
  editor.FillFilterListe(0);
  EnterName("one more");
  editor.NeuFilterBtn->click();
  ASSERT_EQ(prompts.errors.size(), 1);
  EXPECT_EQ(prompts.errors.back(), "No more than 100 file type lists can be kept!");
  const QString file = tmp.file("x.but");
  WriteTypeListFile(file, {"from file", 1, {}, {"A"}}, "1");
  dialogs.ChooseTypeListFileWith = [&](const QString&, const QString&, bool) { return file; };
  editor.LoadFilterBtn->click();
  EXPECT_EQ(prompts.errors.size(), 2);
  EXPECT_EQ(int(editor.Settings.Presets.size()), kMaxTypePresets);
  EXPECT_EQ(editor.FilterListe->count(), kMaxTypePresets);
  // An existing name is still updated.
  EnterName("p050");
  editor.NeuFilterBtn->click();
  EXPECT_EQ(prompts.errors.size(), 2);
  EXPECT_EQ(editor.FilterListe->currentText(), "p050");
}
