// The task editor's sections of the program INI and its geometry arithmetic.
#include "editor/editor_settings.h"

#include <gtest/gtest.h>

#include "foundation/history_list.h"
#include "foundation/unicode_ini_file.h"
#include "support/temp_dir.h"

namespace {

const TEditorDesign kDesign{1000, 700, 300, 400};
// The per mille values in the golden file come from these numbers: 350 of a width of 1000 is 350‰,
// and 240 of a height of 600 is 400‰.
const TEditorWindowNow kNow{1000, 700, 350, 600, 240, 96, 0};

// The file as UTF-16 LE with its byte-order mark.
QByteArray Utf16(const QString& text) {
  // size() counts 16-bit units, hence twice as many bytes. The raw copy gives little-endian text
  // on a little-endian host.
  QByteArray bytes("\xFF\xFE", 2);
  bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  return bytes;
}

TEditorSettings LoadFile(const QString& name, THistoryList& recent) {
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(name);
  TEditorSettings settings;
  settings.LoadFromIni(ini, recent, kDesign, kNow);
  return settings;
}

// The temporary folder lives until the settings have been returned by value, so nothing can read
// the file afterwards. The history read along the way is thrown away.
TEditorSettings Load(const QString& iniText) {
  TTempDir dir;
  THistoryList recent;
  return LoadFile(dir.write("vk.ini", iniText.toUtf8()), recent);
}

}  // namespace

// Saves over a UTF-8 file with older content and compares the whole result, so a changed key
// order, blank line or encoding fails here. Language and [Filter100] survive, while DualMonPos and
// [Filter5], a number with no preset behind it, are gone.
TEST(EditorSettings, SaveWritesTheGoldenSectionsByteForByte) {
  TTempDir dir;
  const QString name = dir.write("vk.ini", QString("[Config]\r\nLanguage=de\r\n[MainWindow]\r\nDualMonPos=7\r\n"
                                                  "[Filter5]\r\nName=old\r\n[Filter100]\r\nName=foreign\r\n")
                                              .toUtf8());
  TEditorSettings settings;
  settings.LastDir = "/home/u/docs";
  settings.LastDest = QString::fromUtf8("/mnt/bak/Übung");
  settings.LastLog = "/var/log/x.log";
  // The stored width is 1000 less the 4 that follows the height, hence Width=996 in the golden
  // text.
  settings.UForm.FormPos = {10, 1930, 20, 30, 1000, 700, 4, 96};
  settings.UForm.ws = 2;
  // Both presets fill both lists, but the mode picks the one written: 0 saves Include and 1 saves
  // Exclude, so TXT and DOC do not reach the file. The entry A B is quoted because of its blank.
  settings.Presets = {{"Bilder", 0, {"JPG", "PNG"}, {"TXT"}}, {"Ohne Temp", 1, {"DOC"}, {"TMP", "<ohne>", "A B"}}};
  settings.DestHistory = {"/mnt/a", "/mnt/b"};
  THistoryList recent;
  // Without the case rule the two names would count as one entry. The one added last comes out as
  // History0.
  recent.SetCaseSensitive(true);
  recent.AddString("A.buj");
  recent.AddString("a.buj");
  {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(name, false);
    settings.SaveToIni(ini, recent, kNow, true);
    ini.Save();
  }
  // Every section ends with an empty line.
  const QString golden = QString::fromUtf8(
      "[Unicode]\r\nEncoding=UTF-16LE\r\n\r\n"
      "[Config]\r\nLanguage=de\r\n\r\n"
      "[MainWindow]\r\nWindowState=2\r\nPixelsPerInch=96\r\nLeft=10\r\nMultLeft=1930\r\nTop=20\r\nMultTop=30\r\n"
      "Width=996\r\nHeight=700\r\nAutoWidth=350‰\r\nSelectionsHeight=400‰\r\n\r\n"
      "[Filter100]\r\nName=foreign\r\n\r\n"
      "[Backup]\r\nLastDir=/home/u/docs\r\nLastDest=/mnt/bak/Übung\r\nLastLog=/var/log/x.log\r\nFilterCount=2\r\n\r\n"
      "[Filter0]\r\nName=Bilder\r\nMode=0\r\nInclude=JPG,PNG\r\n\r\n"
      "[Filter1]\r\nName=Ohne Temp\r\nMode=1\r\nExclude=TMP,<ohne>,\"A B\"\r\n\r\n"
      "[BDestination]\r\nHistory0=/mnt/a\r\nHistory1=/mnt/b\r\n\r\n"
      "[RecentBuTasks]\r\nHistory0=a.buj\r\nHistory1=A.buj\r\n\r\n");
  EXPECT_EQ(ReadWholeFile(name), Utf16(golden));

  THistoryList back;
  back.SetCaseSensitive(true);
  back.SetMaxLen(kRecentTaskCount);
  const TEditorSettings read = LoadFile(name, back);
  EXPECT_EQ(read.LastDest, settings.LastDest);
  EXPECT_EQ(read.UForm.CWidth, 350);
  EXPECT_EQ(read.UForm.SHeight, 400);
  ASSERT_EQ(read.Presets.size(), 2u);
  EXPECT_EQ(read.Presets[1].Exclude, settings.Presets[1].Exclude);
  EXPECT_EQ(read.DestHistory, settings.DestHistory);
  EXPECT_EQ(back.Strings(), QStringList({"a.buj", "A.buj"}));
}

TEST(EditorSettings, LastDirIsWrittenOnlyForAnExistingFolder) {
  TTempDir dir;
  const QString name = dir.write("vk.ini", QByteArray("[Backup]\r\nLastDir=/kept\r\n"));
  TEditorSettings settings;
  settings.LastDir = "/gone";
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(name, false);
  // The last argument says whether LastDir may be written. With false the stored /kept stays,
  // neither overwritten by /gone nor removed.
  settings.SaveToIni(ini, THistoryList(), kNow, false);
  EXPECT_EQ(ini.ReadString("Backup", "LastDir", ""), "/kept");
}

// A stored share is a whole number followed by the per mille sign. Blanks around the number are
// accepted and a second sign does no harm; the other texts read as 0, which the panel functions
// take as no stored share.
TEST(EditorSettings, PerMilleValuesAndPanelFallbacks) {
  struct Case {
    QString stored;
    int perMille;
  };
  const Case reads[] = {{QString::fromUtf8("350‰"), 350}, {QString::fromUtf8(" 350 ‰"), 350},
                        {"350", 0},                       {QString::fromUtf8("ab350‰"), 0},
                        {QString::fromUtf8("‰"), 0},      {QString::fromUtf8("35.5‰"), 0},
                        {QString::fromUtf8("350‰‰"), 350}};
  for (const Case& c : reads) {
    const TEditorSettings s = Load("[MainWindow]\nAutoWidth=" + c.stored + "\nSelectionsHeight=" + c.stored + "\n");
    EXPECT_EQ(s.UForm.CWidth, c.perMille) << c.stored.toStdString();
    EXPECT_EQ(s.UForm.SHeight, c.perMille) << c.stored.toStdString();
  }
  // 350 per mille of 1000 is a right panel of 35 %; 0 gives the design's 30 %.
  EXPECT_EQ(RightPanelWidth(350, 1000, 300), 350);
  EXPECT_EQ(RightPanelWidth(0, 1000, 300), 300);

  struct Panel {
    int perMille, whole, expected;
  };
  // Right panel: kept from a fifth to four fifths of the rest of the width.
  const Panel right[] = {{166, 1200, 300}, {167, 1200, 200}, {444, 1200, 533}, {445, 1200, 300}, {900, 1000, 250}};
  for (const Panel& p : right) EXPECT_EQ(RightPanelWidth(p.perMille, p.whole, 250), p.expected) << p.perMille;
  // Selection panel: kept from a quarter to three quarters of the page.
  const Panel sel[] = {{249, 800, 320}, {250, 800, 200}, {750, 800, 600}, {751, 800, 320}, {0, 800, 320}};
  for (const Panel& p : sel) EXPECT_EQ(SelectionPanelHeight(p.perMille, p.whole, 400), p.expected) << p.perMille;
}

// Being smaller than the design is not enough to be raised: a width of 950 stays, and the cases
// put the limit between 899 and 900, nine tenths of the design's 1000.
TEST(EditorSettings, StoredSizeBelowTheDesignIsRaised) {
  struct Case {
    const char* ini;
    int w, h;
  };
  const Case cases[] = {
      {"[MainWindow]\nWidth=800\nHeight=700\n", 1000, 700},  // 80 % of the design width
      {"[MainWindow]\nWidth=899\nHeight=699\n", 1000, 700},
      {"[MainWindow]\nWidth=900\nHeight=800\n", 900, 800},
      {"[MainWindow]\nWidth=950\nHeight=701\n", 950, 701},  // 95 % stays
      {"[MainWindow]\nWidth=wide\n", 1000, 700},            // not a number: the window's size
  };
  for (const Case& c : cases) {
    const TEditorSettings s = Load(c.ini);
    EXPECT_EQ(s.UForm.FormPos.w, c.w) << c.ini;
    EXPECT_EQ(s.UForm.FormPos.h, c.h) << c.ini;
    EXPECT_FALSE(s.UForm.UseDefault);
  }
}

// DualMonPos stands in for MultLeft when that key is absent and loses to it when both are present,
// as the 12 shows. Top likewise supplies ymult when MultTop is missing.
TEST(EditorSettings, OldMonitorKeyIsReadAndDropped) {
  TEditorSettings s = Load("[MainWindow]\nDualMonPos=1700\nTop=40\n");
  EXPECT_EQ(s.UForm.FormPos.xmult, 1700);
  EXPECT_EQ(s.UForm.FormPos.xprim, 50);
  EXPECT_EQ(s.UForm.FormPos.ymult, 40);
  EXPECT_EQ(Load("[MainWindow]\nDualMonPos=1700\nMultLeft=12\n").UForm.FormPos.xmult, 12);

  TTempDir dir;
  const QString name = dir.write("vk.ini", QByteArray("[MainWindow]\r\nDualMonPos=1700\r\n"));
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(name, false);
  // The settings still hold the 1700 read from the old key, so the save moves the value to
  // MultLeft while the old key is deleted.
  s.SaveToIni(ini, THistoryList(), kNow, false);
  EXPECT_FALSE(ini.ValueExists("MainWindow", "DualMonPos"));
  EXPECT_EQ(ini.ReadInteger("MainWindow", "MultLeft", 0), 1700);
}

TEST(EditorSettings, PresetSectionsStopAtAHundred) {
  QString text = "[Backup]\nFilterCount=150\n";
  for (int n = 0; n < 150; ++n) text += QString("[Filter%1]\nName=P%1\nInclude=X%1\n").arg(n);
  text += "[Filter3]\nName=\n";  // a later header of the same name does not matter: the first counts
  TEditorSettings s = Load(text);
  ASSERT_EQ(s.Presets.size(), 100u);
  EXPECT_EQ(s.Presets.front().Name, "P0");
  EXPECT_EQ(s.Presets.back().Name, "P99");
  // No Mode key is stored, so 1 is the default. Loading fills Include in spite of that mode,
  // whereas saving writes the list the mode selects.
  EXPECT_EQ(s.Presets.front().Mode, 1);
  EXPECT_EQ(s.Presets.front().Include, QStringList{"X0"});

  // An empty name skips its section; a count above the sections reads what is there.
  const TEditorSettings gaps = Load("[Backup]\nFilterCount=3\n[Filter0]\nName=\n[Filter1]\nName=B\nMode=0\n");
  ASSERT_EQ(gaps.Presets.size(), 1u);
  EXPECT_EQ(gaps.Presets[0].Name, "B");
  EXPECT_EQ(gaps.Presets[0].Mode, 0);

  // 120 presets: the count names the hundred sections written.
  for (int n = 0; n < 20; ++n) s.Presets.push_back({QString("Q%1").arg(n), 1, {}, {"Y"}});
  TTempDir dir;
  const QString name = dir.write("vk.ini", text.toUtf8());
  {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(name, false);
    s.SaveToIni(ini, THistoryList(), kNow, false);
    EXPECT_EQ(ini.ReadInteger("Backup", "FilterCount", 0), 100);
    EXPECT_EQ(ini.ReadString("Filter99", "Name", ""), "P99");
    EXPECT_EQ(ini.ReadString("Filter100", "Name", ""), "P100");  // not the editor's
  }
  // One preset left: the other ninety-nine sections go.
  s.Presets.resize(1);
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(name, false);
  s.SaveToIni(ini, THistoryList(), kNow, false);
  EXPECT_EQ(ini.ReadInteger("Backup", "FilterCount", 0), 1);
  EXPECT_TRUE(ini.SectionExists("Filter0"));
  for (int n = 1; n < 100; ++n) EXPECT_FALSE(ini.SectionExists(QString("Filter%1").arg(n))) << n;
}

// The sizes go in and out through the same variables and are multiplied by new over old density:
// 700 going from 144 to 96 is 466.7, rounded to 467. An old density of 0 leaves them alone and
// returns false.
TEST(EditorSettings, PixelDensityChangeRescalesOnce) {
  struct Case {
    int oldDpi, newDpi;
    bool scaled;
    int w, h;
  };
  const Case cases[] = {{96, 96, false, 1000, 700},  {96, 144, true, 1500, 1050}, {144, 96, true, 667, 467},
                        {120, 120, false, 1000, 700}, {0, 96, false, 1000, 700},   {96, 192, true, 2000, 1400}};
  for (const Case& c : cases) {
    int w = 1000, h = 700;
    EXPECT_EQ(ScaleForDpi(c.oldDpi, c.newDpi, w, h), c.scaled) << c.oldDpi << " " << c.newDpi;
    EXPECT_EQ(w, c.w) << c.oldDpi << " " << c.newDpi;
    EXPECT_EQ(h, c.h) << c.oldDpi << " " << c.newDpi;
  }
}
