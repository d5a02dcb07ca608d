/*
 * Moves the editor's remembered state between memory and the program INI and computes panel sizes
 * from it. LoadFromIni fills the fields with stored values or fallbacks, and SaveToIni writes them
 * back, taking the panel proportions from the current window. Proportions are stored as per-mille
 * text, so they survive a change of window size; RightPanelWidth and SelectionPanelHeight turn
 * them back into pixels and fall back to the design when the result is out of range.
 * EditorKeyAction is separate from this state and maps a key press to a command and the pages to
 * show.
 */
#include "editor/editor_settings.h"

#include <algorithm>

#include "editor/type_lists.h"
#include "foundation/comma_text.h"
#include "foundation/history_list.h"
#include "foundation/mem_ini_file.h"
#include "foundation/window_placement.h"

namespace {

const QString kBackup = QStringLiteral("Backup");
const QString kMainWindow = QStringLiteral("MainWindow");
const QString kDestSection = QStringLiteral("BDestination");
const QString kRecentSection = QStringLiteral("RecentBuTasks");
constexpr QChar kPerMilleSign = QChar(0x2030);

QString FilterSection(int n) { return QStringLiteral("Filter") + QString::number(n); }

}  // namespace

// For example 300 of 1200 gives 250. The zero test avoids a division by zero for a window that has
// no size yet.
int PerMille(int part, int whole) { return whole == 0 ? 0 : MulDiv(part, 1000, whole); }

// Unreadable text gives 0, which the two panel functions below then reject as too small, so a
// damaged setting ends in the design proportion.
int ReadPerMille(const QString& text) {
  const qsizetype sign = text.indexOf(kPerMilleSign);
  if (sign < 0) return 0;
  bool ok = false;
  const int value = text.left(sign).trimmed().toInt(&ok);
  return ok ? value : 0;
}

QString PerMilleText(int value) { return QString::number(value) + kPerMilleSign; }

// The limits are measured against the rest, not the whole. With w 1000, a CWidth of 350 leaves
// 650, allows 130 to 520 and is accepted; 500 leaves 500, allows at most 400 and yields the design
// width.
int RightPanelWidth(int cWidth, int w, int pcw) {
  const int r = MulDiv(cWidth, w, 1000);
  if (r < (w - r) / 5 || r > (w - r) * 4 / 5) return MulDiv(pcw, w, 1000);
  return r;
}

// Here the limits refer to the full height: with h 800 the panel may take 200 to 600. An SHeight
// of 200 gives 160, so the design proportion is used.
int SelectionPanelHeight(int sHeight, int h, int psh) {
  const int s = MulDiv(sHeight, h, 1000);
  if (s < h / 4 || s > h * 3 / 4) return MulDiv(psh, h, 1000);
  return s;
}

// Going from 96 to 144 turns a width of 800 into 1200. The test for positive values also keeps the
// division by oldDpi valid.
bool ScaleForDpi(int oldDpi, int newDpi, int& width, int& height) {
  if (oldDpi == newDpi || oldDpi <= 0 || newDpi <= 0) return false;
  width = MulDiv(width, newDpi, oldDpi);
  height = MulDiv(height, newDpi, oldDpi);
  return true;
}

void TEditorSettings::LoadFromIni(const TMemIniFile& ini, THistoryList& recent, const TEditorDesign& design,
                                  const TEditorWindowNow& now) {
  LastDir = ini.ReadString(kBackup, QStringLiteral("LastDir"), QString());
  LastDest = ini.ReadString(kBackup, QStringLiteral("LastDest"), QString());
  LastLog = ini.ReadString(kBackup, QStringLiteral("LastLog"), QString());

  TFormPos& pos = UForm.FormPos;
  UForm.ws = ini.ReadInteger(kMainWindow, QStringLiteral("WindowState"), 0);
  pos.xprim = ini.ReadInteger(kMainWindow, QStringLiteral("Left"), 50);
  const QString multLeft = QStringLiteral("MultLeft");
  // The key "DualMonPos" is read only when "MultLeft" is absent; SaveToIni removes it after the
  // first save.
  pos.xmult = ini.ValueExists(kMainWindow, multLeft)
                  ? ini.ReadInteger(kMainWindow, multLeft, 50)
                  : ini.ReadInteger(kMainWindow, QStringLiteral("DualMonPos"), 50);
  pos.yprim = ini.ReadInteger(kMainWindow, QStringLiteral("Top"), 50);
  // Without a top of its own, the second position takes the top just read, so yprim must be read
  // first.
  pos.ymult = ini.ReadInteger(kMainWindow, QStringLiteral("MultTop"), pos.yprim);
  // With a design width of 1000, 900 is kept and 899 becomes 1000. The comparison is done in 64
  // bits because a stored number times ten could overflow an int.
  pos.w = ini.ReadInteger(kMainWindow, QStringLiteral("Width"), now.ClientWidth);
  // Below 90 % of the design width the stored width is raised to it.
  if (int64_t(pos.w) * 10 < int64_t(design.DefWidth) * 9) pos.w = design.DefWidth;
  pos.h = ini.ReadInteger(kMainWindow, QStringLiteral("Height"), now.ClientHeight);
  // The height has no such tolerance: anything below the design height is raised to it.
  if (pos.h < design.DefHeight) pos.h = design.DefHeight;
  // SaveToIni subtracts this from the width, so it starts at 0 for a width that was just read.
  pos.wdiff = 0;
  pos.dpi = ini.ReadInteger(kMainWindow, QStringLiteral("PixelsPerInch"), now.Dpi);
  UForm.CWidth = ReadPerMille(ini.ReadString(kMainWindow, QStringLiteral("AutoWidth"), QString()));
  UForm.SHeight = ReadPerMille(ini.ReadString(kMainWindow, QStringLiteral("SelectionsHeight"), QString()));
  UForm.UseDefault = false;

  Presets.clear();
  // The count comes from an editable file; clamping it keeps a negative or huge number from
  // driving the loop.
  const int count = std::clamp(ini.ReadInteger(kBackup, QStringLiteral("FilterCount"), 0), 0, kMaxTypePresets);
  for (int n = 0; n < count; ++n) {
    const QString section = FilterSection(n);
    TTypeListPreset preset;
    preset.Name = ini.ReadString(section, QStringLiteral("Name"), QString());
    // A section without a name is skipped, not treated as the end, so later presets are still
    // read. The list can be shorter than the count, and the next save numbers the sections without
    // gaps.
    if (preset.Name.isEmpty()) continue;
    preset.Mode = ini.ReadInteger(section, QStringLiteral("Mode"), 1);
    preset.Include = CommaTextToList(ini.ReadString(section, QStringLiteral("Include"), QString()));
    preset.Exclude = CommaTextToList(ini.ReadString(section, QStringLiteral("Exclude"), QString()));
    Presets.push_back(std::move(preset));
  }
  SortTypePresets(Presets);

  LoadHistory(ini, kDestSection, QString(), DestHistory, kDestHistoryCount);
  recent.LoadFromIni(ini, kRecentSection);
}

// The object is not changed. Position and size come from UForm, so the caller must have brought it
// up to date; density and panel sizes come from now.
void TEditorSettings::SaveToIni(TMemIniFile& ini, const THistoryList& recent, const TEditorWindowNow& now,
                                bool lastDirExists) const {
  // When the folder is gone the key is not touched, so the INI keeps the value it had.
  if (lastDirExists) ini.WriteString(kBackup, QStringLiteral("LastDir"), LastDir);
  ini.WriteString(kBackup, QStringLiteral("LastDest"), LastDest);
  ini.WriteString(kBackup, QStringLiteral("LastLog"), LastLog);

  const TFormPos& pos = UForm.FormPos;
  ini.WriteInteger(kMainWindow, QStringLiteral("WindowState"), UForm.ws);
  ini.WriteInteger(kMainWindow, QStringLiteral("PixelsPerInch"), now.Dpi);
  ini.WriteInteger(kMainWindow, QStringLiteral("Left"), pos.xprim);
  ini.DeleteKey(kMainWindow, QStringLiteral("DualMonPos"));
  ini.WriteInteger(kMainWindow, QStringLiteral("MultLeft"), pos.xmult);
  ini.WriteInteger(kMainWindow, QStringLiteral("Top"), pos.yprim);
  ini.WriteInteger(kMainWindow, QStringLiteral("MultTop"), pos.ymult);
  // Only the width without wdiff is stored; otherwise that difference would be added to the saved
  // width for good.
  ini.WriteInteger(kMainWindow, QStringLiteral("Width"), pos.w - pos.wdiff);
  ini.WriteInteger(kMainWindow, QStringLiteral("Height"), pos.h);
  ini.WriteString(kMainWindow, QStringLiteral("AutoWidth"), PerMilleText(PerMille(now.RightWidth, now.ClientWidth)));
  ini.WriteString(kMainWindow, QStringLiteral("SelectionsHeight"),
                  PerMilleText(PerMille(now.SelHeight, now.PageHeight)));

  // Presets beyond the limit are not saved, and the count written matches the sections that
  // follow.
  const int count = std::min<int>(int(Presets.size()), kMaxTypePresets);
  ini.WriteInteger(kBackup, QStringLiteral("FilterCount"), count);
  // Runs over all possible sections, not just those in use. With three presets, Filter0 to Filter2
  // are rewritten and Filter3 to Filter99 only erased, so nothing remains of a longer earlier
  // list.
  for (int n = 0; n < kMaxTypePresets; ++n) {
    const QString section = FilterSection(n);
    ini.EraseSection(section);
    if (n >= count) continue;
    const TTypeListPreset& preset = Presets[size_t(n)];
    ini.WriteString(section, QStringLiteral("Name"), preset.Name);
    ini.WriteInteger(section, QStringLiteral("Mode"), preset.Mode);
    // Only the list that the mode uses is written; the other one is empty when the preset is read
    // again.
    if (preset.Mode != 0)
      ini.WriteString(section, QStringLiteral("Exclude"), ListToCommaText(preset.Exclude));
    else
      ini.WriteString(section, QStringLiteral("Include"), ListToCommaText(preset.Include));
  }

  SaveHistory(ini, kDestSection, QString(), true, DestHistory, kDestHistoryCount);
  recent.SaveToIni(ini, kRecentSection, true);
}

TEditorKeyAction EditorKeyAction(int key, Qt::KeyboardModifiers modifiers) {
  // Other modifier bits are dropped, above all the keypad bit that Qt sets for the keypad's Enter,
  // which would otherwise fail the test for no modifiers.
  const Qt::KeyboardModifiers mods = modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier |
                                                  Qt::MetaModifier);
  // The combination must match exactly, so Ctrl+Shift+Alt with a listed letter gives no action.
  if (mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
    switch (key) {
      case Qt::Key_A: return {ekApplyFolderMasks, epDirectories, espSubDirs, -1};
      case Qt::Key_B: return {ekListFiles, epDirectories, espSubDirs, -1};
      case Qt::Key_D: return {ekEditFolderMasks, epDirectories, espSubDirs, -1};
      case Qt::Key_F: return {ekNameFilter, epDirectories, espFiles, -1};
      case Qt::Key_Y: return {ekTypeFilter, epDirectories, espTypes, etpFileTypes};
      default: return {};
    }
  }
  if (mods == Qt::ControlModifier) {
    switch (key) {
      case Qt::Key_B: return {ekFocusSources, epDirectories, espSubDirs, -1};
      case Qt::Key_D: return {ekAddFolder, epDirectories, espSubDirs, etpDirs};
      case Qt::Key_F: return {ekShowFileSelection, epDirectories, espFiles, -1};
      case Qt::Key_O: return {ekFocusSync, epOptions, -1, -1};
      case Qt::Key_S: return {ekFocusMethod, epSettings, -1, -1};
      case Qt::Key_T: return {ekChooseDest, epDirectories, -1, etpDirs};
      case Qt::Key_U: return {ekFocusAllExcept, epDirectories, espSubDirs, -1};
      case Qt::Key_Y: return {ekShowPreset, epDirectories, espTypes, etpFileTypes};
      default: return {};
    }
  }
  if (mods != Qt::NoModifier) return {};
  // These actions name only a command; their page fields keep the default -1, so the visible pages
  // stay.
  switch (key) {
    case Qt::Key_F1: return {ekHelpContext};
    case Qt::Key_F2: return {ekHelpOverview};
    case Qt::Key_F5: return {ekUpdateView};
    case Qt::Key_F10: return {ekMainMenu};
    case Qt::Key_F11: return {ekControlHint};
    case Qt::Key_F12: return {ekHelperMenu};
    case Qt::Key_Return:
    case Qt::Key_Enter: return {ekDriveIdClick};
    default: return {};
  }
}
