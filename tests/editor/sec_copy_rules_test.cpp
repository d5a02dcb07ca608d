/*
 * Stores the suffix fields of the dialog into the settings for second copies and reads them back.
 * Each row checks the stored suffix, folder mode and prefix first, then what the dialog shows when
 * it is opened on those settings.
 */
#include "editor/sec_copy_rules.h"

#include <gtest/gtest.h>

#include "program/vk_settings.h"

namespace {

// The two pairs of defaults differ, so a value taken from the wrong pair would be noticed.
TVkSecCopySettings Prefs() {
  TVkSecCopySettings p;
  p.BakPrefix = QStringLiteral("~");
  p.BakSuffix = QStringLiteral("bak");
  p.SyncPrefix = QStringLiteral("_");
  p.SyncSuffix = QStringLiteral("sync");
  return p;
}

// A counter adds "#" to the suffix: ".old" with 3 is stored as "old-#" and shown as "old", without
// its dot. Folders per date drop the suffix.
TEST(SecCopyRules, SuffixFieldsRoundTrip) {
  struct {
    const char* name;
    const char* suffix;
    int maxHist;
    TSecLocation location;
    bool useBuDate, sepDrives;
    const char* stored;
    TSecDirMode mode;
    const char* shown;  // when the dialog opens again
  } cases[] = {
      {"plain", "old", 1, TSecLocation::Org, false, false, "old", sdNone, "old"},
      {"numbered", ".old", 3, TSecLocation::Org, false, false, "old-#", sdNone, "old"},
      {"numbered without text", "", 3, TSecLocation::Dir, false, false, "#", sdSubDir, ""},
      {"root per drive", "v", 1, TSecLocation::Root, false, true, "v", sdRootDrive, "v"},
      {"root per date", "v", 4, TSecLocation::Root, true, true, "", sdRootDate, ""},
  };
  for (const auto& c : cases) {
    TSuffixFields f;
    f.Suffix = QString::fromUtf8(c.suffix);
    f.MaxCounter = c.maxHist;
    f.Location = c.location;
    f.UseBuDate = c.useBuDate;
    f.SepDrives = c.sepDrives;
    f.DirPrefix = QStringLiteral("pre");
    TSecSettings s;
    StoreSuffix(f, Prefs(), s);
    EXPECT_EQ(s.FileSuffix, QString::fromUtf8(c.stored)) << c.name;
    EXPECT_EQ(s.DirMode, c.mode) << c.name;
    // Without a folder the typed "pre" is ignored and the default "~" is stored.
    EXPECT_EQ(s.DirPrefix, c.mode == sdNone ? "~" : "pre") << c.name;
    const TSuffixFields back = SuffixFields(boDefault, true, s);
    EXPECT_EQ(back.Location, c.location) << c.name;
    EXPECT_EQ(back.UseBuDate, c.useBuDate) << c.name;
    EXPECT_EQ(back.Suffix, QString::fromUtf8(c.shown)) << c.name;
  }
}

}  // namespace
