#include "widgets/svg_icons.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QPushButton>
#include <QWidget>

#include "engine/archive/zip_images.h"
#include "foundation/icon_style.h"
#include "support/temp_dir.h"
#include "widget_test_support.h"

namespace {

const QByteArray kSetOk =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 32 32\"><circle cx=\"16\" cy=\"16\" r=\"14\" "
    "fill=\"#8e24aa\"/></svg>";

class SvgIcons : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWidgetApplication();
    dir_.write("set/OK.SVG", kSetOk);
    dir_.write("set/notes.txt", "not an image");
    ASSERT_EQ(RunShell("cd '" + dir_.path() + "/set' && zip -q ../dialogs-plain.zip OK.SVG notes.txt"), 0)
        << "zip (Debian package zip) is needed";
    dir_.write("dialogs-none.zip", "");
  }
  void TearDown() override {
    FreeIconSets();
    IconStyleIndex = 0;
    IconDir = "images";
  }
  TTempDir dir_;
};

TEST_F(SvgIcons, BuiltinSetRendersOurImages) {
  for (const char* name : {"ok", "cancel", "yes", "no", "warning", "error", "info-blue", "query-green"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(BuiltinSvg(name).startsWith("<svg"));
  }
  EXPECT_TRUE(BuiltinSvg("../ok").isEmpty());
  TSVGIconItems glyphs({"ok", "nosuchimage"});
  EXPECT_FALSE(glyphs.Icon("OK").isNull());
  EXPECT_TRUE(glyphs.Icon("nosuchimage").isNull());
  EXPECT_EQ(glyphs.Icon("OK").pixmap(32).size(), QSize(32, 32));
}

TEST_F(SvgIcons, IconSetReplacesImagesOnlyForAStyleOtherThanNone) {
  // Style 0: no image changes, even with an archive there.
  LoadIconSets(dir_.path(), {"dialogs"}, {"/design:none"});
  TSVGIconItems glyphs({"ok", "cancel"});
  LoadSvgIconsFromGroup("dialogs", {&glyphs});
  EXPECT_EQ(glyphs.Item(0).Svg, BuiltinSvg("ok"));

  LoadIconSets(dir_.path(), {"dialogs"}, {"/design:plain"});
  LoadSvgIconsFromGroup("status", {&glyphs});  // no set of that group
  EXPECT_EQ(glyphs.Item(0).Svg, BuiltinSvg("ok"));
  TSVGIconItems images({"info-blue"});
  LoadSvgIconsFromGroup("dialogs", {&glyphs, &images});
  EXPECT_EQ(glyphs.Item(0).Svg, kSetOk);               // OK.SVG replaces ok
  EXPECT_EQ(glyphs.Item(1).Svg, BuiltinSvg("cancel"));  // no entry: built-in
  EXPECT_EQ(images.Item(0).Svg, BuiltinSvg("info-blue"));

  QWidget window;
  auto* layout = new QHBoxLayout(&window);
  TSVGIconItems builtin({"ok", "cancel"});
  for (const auto& [list, caption] : {std::pair{&builtin, "Built-in"}, std::pair{&glyphs, "Icon set"}}) {
    auto* button = new QPushButton(QString::fromLatin1(caption), &window);
    button->setIcon(list->Icon("ok"));
    layout->addWidget(button);
  }
  window.show();
  SaveScreenshot(&window, "icon_set_replaces_ok");
}

TEST_F(SvgIcons, BrokenIconSetKeepsBuiltinImages) {
  dir_.write("default-plain.zip", "not a zip archive");
  LoadIconSets(dir_.path(), {}, {"/design:plain"});
  const TZipImages* set = IconImages.GetZipImages("default");
  ASSERT_NE(set, nullptr);
  EXPECT_FALSE(set->Loaded);
  TSVGIconItems glyphs({"ok"});
  LoadSvgIcons({&glyphs});
  EXPECT_EQ(glyphs.Item(0).Svg, BuiltinSvg("ok"));
}

// The line images of "Password", "Close" and the menu button stand out
// from a button in the light and in the dark look.
TEST_F(SvgIcons, LineImagesStandOutOnButtonsInBothLooks) {
  for (const TLook look : {TLook::Light, TLook::Dark}) {
    TLookScope scope(look);
    const QColor button = QApplication::palette().color(QPalette::Button);
    TSVGIconItems glyphs({"showpassword", "close", "menu"});
    for (int i = 0; i < glyphs.Count(); ++i) {
      SCOPED_TRACE((scope.Name() + u' ' + glyphs.Item(i).IconName).toStdString());
      const QImage image = glyphs.Icon(glyphs.Item(i).IconName).pixmap(32).toImage();
      // The mean colour of the image's opaque pixels: its ink.
      double r = 0, g = 0, b = 0;
      int inked = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
          const QColor c = image.pixelColor(x, y);
          if (c.alpha() < 200) continue;
          r += c.redF(), g += c.greenF(), b += c.blueF();
          ++inked;
        }
      ASSERT_GT(inked, 20);
      const QColor ink = QColor::fromRgbF(float(r / inked), float(g / inked), float(b / inked));
      EXPECT_GE(ContrastRatio(ink, button), 3.0) << ink.name().toStdString() << " on " << button.name().toStdString();
    }
  }
}

}  // namespace
