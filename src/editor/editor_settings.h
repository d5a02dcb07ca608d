#pragma once
// What the task editor window keeps in the program INI and the arithmetic of
// its geometry: the sections "Backup", "MainWindow", "Filter0" to "Filter99",
// "BDestination" and "RecentBuTasks"; the window's place and its two panel
// proportions in per mille; the rescaling on a change of pixel density; and
// the editor's keyboard table. No widget: the window feeds these from Qt.
// Main thread.
#include <QString>
#include <QStringList>
#include <Qt>
#include <vector>

#include "program/form_position.h"

class THistoryList;
class TMemIniFile;

inline constexpr int kMaxTypePresets = 100;
inline constexpr int kRecentTaskCount = 25;
inline constexpr int kDestHistoryCount = 50;

// A named type list: Mode 0 backs up only the types of Include, 1 all but
// those of Exclude.
struct TTypeListPreset {
  QString Name;
  int Mode = 1;
  QStringList Include, Exclude;
};

// The window's saved place: FormPos, the right panel's width in per mille of
// the client width (CWidth), the selection panel's height in per mille of
// the main page's height (SHeight), the window state (0 normal, 1 minimised,
// 2 maximised) and whether the design size is used instead.
struct TEditorFormProps {
  TFormPos FormPos;
  int CWidth = 0;
  int SHeight = 0;
  int ws = 0;
  bool UseDefault = true;
};

// The sizes the window was designed with, and its design proportions in per mille.
struct TEditorDesign {
  int DefWidth = 0, DefHeight = 0;  // client size
  int Pcw = 0;                      // right panel of the client width
  int Psh = 0;                      // selection panel of the main page height
};

// The window as it is when the settings are read or written.
struct TEditorWindowNow {
  int ClientWidth = 0, ClientHeight = 0;
  int RightWidth = 0;                 // the right panel
  int PageHeight = 0, SelHeight = 0;  // the main page and its selection panel
  int Dpi = 96;                       // pixels per inch of the window's monitor
  int State = 0;
};

// Part * 1000 / Whole rounded; 0 for an empty whole.
int PerMille(int part, int whole);
// "350‰" -> 350; the text before the first per-mille sign, trimmed, must be
// an integer, else (also without the sign) 0.
int ReadPerMille(const QString& text);
QString PerMilleText(int value);

// The right panel's width for a client width W: CWidth of W, unless that
// leaves it narrower than a fifth or wider than four fifths of the rest; then
// the design proportion Pcw of W.
int RightPanelWidth(int cWidth, int w, int pcw);
// The selection panel's height for a page height H: SHeight of H, unless
// below a quarter or above three quarters of H; then Psh of H.
int SelectionPanelHeight(int sHeight, int h, int psh);

// A move to a monitor of NewDpi: Width and Height scaled from OldDpi; false
// (nothing changed) when both are equal or either is not positive.
bool ScaleForDpi(int oldDpi, int newDpi, int& width, int& height);

class TEditorSettings {
 public:
  // Reads the editor's sections over the defaults; Recent receives the
  // section "RecentBuTasks". UseDefault is cleared so the stored place is used.
  void LoadFromIni(const TMemIniFile& ini, THistoryList& recent, const TEditorDesign& design,
                   const TEditorWindowNow& now);
  // Writes them: the window's proportions from Now, "LastDir" only when
  // LastDirExists, at most kMaxTypePresets presets (FilterCount the number
  // written, every other of the hundred sections erased), the old key
  // "DualMonPos" dropped.
  void SaveToIni(TMemIniFile& ini, const THistoryList& recent, const TEditorWindowNow& now,
                 bool lastDirExists) const;

  QString LastDir;   // the tools page's folder edit
  QString LastDest;  // the destination combo's text
  QString LastLog;   // the log file shown last
  TEditorFormProps UForm;
  std::vector<TTypeListPreset> Presets;  // sorted by name without regard to case, as read
  QStringList DestHistory;  // the destination combo's drop-down list, newest first
};

// The editor's keys: which pages a key shows and what it does then.
enum TEditorKeyCommand {
  ekNone,
  ekApplyFolderMasks,
  ekListFiles,
  ekEditFolderMasks,
  ekNameFilter,
  ekTypeFilter,
  ekFocusSources,
  ekAddFolder,
  ekShowFileSelection,
  ekFocusSync,
  ekFocusMethod,
  ekChooseDest,
  ekFocusAllExcept,
  ekShowPreset,
  ekHelpOverview,
  ekHelpContext,
  ekUpdateView,
  ekMainMenu,
  ekControlHint,
  ekHelperMenu,
  ekDriveIdClick,
};

// Pages of the main page control, the selection pages and the tools pages.
enum TEditorMainPage { epDirectories = 0, epSettings = 1, epOptions = 2 };
enum TEditorSelectionPage { espSubDirs = 0, espFiles = 1, espTypes = 2 };
enum TEditorToolsPage { etpDirs = 0, etpFileTypes = 1 };

struct TEditorKeyAction {
  TEditorKeyCommand Command = ekNone;
  int MainPage = -1;       // -1: stays
  int SelectionPage = -1;  // -1: stays; espTypes only when that page is available
  int ToolsPage = -1;      // -1: stays
};

// The action of Key with Modifiers (Ctrl, Shift; others give none); Command
// ekNone for a key the editor leaves to its controls.
TEditorKeyAction EditorKeyAction(int key, Qt::KeyboardModifiers modifiers);
