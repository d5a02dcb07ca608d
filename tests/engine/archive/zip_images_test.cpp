#include "engine/archive/zip_images.h"

#include <gtest/gtest.h>

#include "foundation/icon_style.h"
#include "support/core_app.h"
#include "support/temp_dir.h"

namespace {

const QByteArray kSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 8 8\"><rect width=\"8\" height=\"8\"/></svg>";

class ZipImages : public ::testing::Test {
 protected:
  void SetUp() override { EnsureCoreApplication(); }
  // Runs Debian's zip in the temp folder.
  void Zip(const QString& zipName, const QString& files, const QString& options = "-r") {
    ASSERT_EQ(RunShell("cd '" + dir_.path() + "' && zip -q " + options + " '" + zipName + "' " + files), 0)
        << "zip (Debian package zip) is needed";
  }
  TTempDir dir_;
};

TEST_F(ZipImages, ZipMadeByZipGivesItsSvgEntries) {
  dir_.write("set/OK.SVG", kSvg);
  dir_.write("set/sub/cancel.svg", kSvg + "<!-- cancel -->");
  dir_.write("set/readme.txt", "not an image");
  Zip("default-plain.zip", "set");
  TZipImageCollection collection;
  const TZipImages* item = collection.AddZipImages("Default", dir_.file("default-plain.zip"));
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->Loaded);
  EXPECT_EQ(item->ImageCount(), 2);
  QByteArray svg;
  ASSERT_TRUE(item->FindImage("ok", svg));
  EXPECT_EQ(svg, kSvg);
  ASSERT_TRUE(item->FindImage("Cancel", svg));
  EXPECT_EQ(svg, kSvg + "<!-- cancel -->");
  EXPECT_FALSE(item->FindImage("readme", svg));
  EXPECT_EQ(collection.GetZipImages("DEFAULT"), item);
  EXPECT_EQ(collection.GetZipImages("status"), nullptr);
}

TEST_F(ZipImages, MissingArchiveAddsNothingBrokenOneIsSkipped) {
  TZipImageCollection collection;
  EXPECT_EQ(collection.AddZipImages("default", dir_.file("none.zip")), nullptr);
  EXPECT_EQ(collection.Count(), 0);

  dir_.write("broken.zip", "PK\x03\x04 this is no zip archive at all");
  const TZipImages* broken = collection.AddZipImages("status", dir_.file("broken.zip"));
  ASSERT_NE(broken, nullptr);
  EXPECT_FALSE(broken->Loaded);
  EXPECT_EQ(broken->ImageCount(), 0);

  // A damaged entry is skipped; the others stay.
  dir_.write("good.svg", kSvg);
  dir_.write("bad.svg", QByteArray(4000, 'x'));
  Zip("damaged.zip", "good.svg bad.svg", "-0 -X");  // stored, no extra fields: the data follows the name
  QByteArray bytes = ReadWholeFile(dir_.file("damaged.zip"));
  const qsizetype data = bytes.indexOf("bad.svg") + 7;  // the local header's name, then its data
  ASSERT_GT(data, 7);
  for (qsizetype i = data; i < data + 20; ++i) bytes[i] = char(bytes[i] ^ 0x5A);
  dir_.write("damaged.zip", bytes);
  const TZipImages* damaged = collection.AddZipImages("dialogs", dir_.file("damaged.zip"));
  ASSERT_NE(damaged, nullptr);
  QByteArray svg;
  EXPECT_TRUE(damaged->FindImage("good", svg));
  EXPECT_FALSE(damaged->FindImage("bad", svg));
}

TEST_F(ZipImages, LoadIconSetsReadsDefaultAndListedGroupsOfTheStyle) {
  dir_.write("icons/ok.svg", kSvg);
  Zip("default-plain.zip", "icons");
  Zip("status-plain.zip", "icons");
  Zip("dialogs-none.zip", "icons");
  LoadIconSets(dir_.path(), {"status", "dialogs"}, {"/design:plain"});
  EXPECT_EQ(GetIconStyle(), 1);
  EXPECT_NE(IconImages.GetZipImages("default"), nullptr);
  EXPECT_NE(IconImages.GetZipImages("status"), nullptr);
  EXPECT_EQ(IconImages.GetZipImages("dialogs"), nullptr);  // only a set of the other style
  FreeIconSets();
  EXPECT_EQ(IconImages.Count(), 0);
  IconStyleIndex = 0;
  IconDir = "images";
}

}  // namespace
