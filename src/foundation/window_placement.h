#pragma once
// Where a window goes: the reserved position values, the work-area rule that
// keeps a window on its monitor, design-pixel scaling, and text fitting.
// Pure functions over a description of the screen, so that the windows layer
// feeds them from Qt and tests from tables.
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// Centre the window over the main window (the default of every window procedure).
inline constexpr QPoint MainFormCenterPos{-1, -1};
// Centre the window on the screen.
inline constexpr QPoint ScreenCenterPos{-1, 0};

struct TMonitorInfo {
  QRect Bounds;
  QRect WorkArea;  // the desktop without panels
  int PixelsPerInch = 96;
};
using TScreenInfo = std::vector<TMonitorInfo>;

// N * Numerator / Denominator rounded to the nearest integer (halves away from
// zero); -1 for a zero denominator.
int MulDiv(int n, int numerator, int denominator);
// N design pixels (96 per inch) on a monitor of Ppi.
inline int ScaleForPpi(int n, int ppi) { return MulDiv(n, ppi, 96); }

// The monitor that holds the point, else the one nearest to it; nullptr for
// an empty screen.
const TMonitorInfo* MonitorNearestPoint(const TScreenInfo& screen, QPoint p);
// Moves a Width x Height rectangle at (X, Y) into the work area of the
// monitor nearest to (X, Y), with margins of 20 design pixels (30 at the
// bottom). Left and top win over right and bottom for an oversized window; a
// window inside the work area does not move.
void FitIntoWorkArea(const TScreenInfo& screen, int& x, int& y, int width, int height);

enum class TFormPlacement { ScreenCenter, MainFormCenter, Position };
// The placement of a window for a position value. For Position, Geometry
// (the window's current frame) gets its new top-left: a negative coordinate
// of Pos keeps the current one; BottomPos makes Pos the bottom-left corner.
TFormPlacement PlaceFormRect(const TScreenInfo& screen, QRect& geometry, QPoint pos, bool bottomPos);

// 1 + the number of CR LF pairs.
int LineCount(const QString& text);
// Widest of the CR LF-separated lines (the one after the last pair too).
int MaxLineWidth(const QString& text, const std::function<int(const QString&)>& width);
// Text shortened with "..." to fit MaxWidth; never fewer than 3 characters
// before the "...", and a text of at most 3 characters stays as it is.
QString FitTextWidth(const QString& text, const std::function<int(const QString&)>& width, int maxWidth);
// A path fitted to MaxWidth by putting "..." in place of its leading folders:
// "/a/b/c/name" becomes "/.../b/c/name", "/.../c/name", "/.../name",
// ".../name" and then "name", whichever fits first; a name that does not fit
// alone stays whole.
QString MinimizeName(const QString& path, const std::function<int(const QString&)>& width, int maxWidth);
// A path fitted to MaxWidth with its file name whole: "..." takes the place
// of the middle of the folder part ("/home/us...ts/2024/name.bin"); when the
// name alone is too wide, "..." and as much of the name's end as fits.
QString ElideFolderMiddle(const QString& path, const std::function<int(const QString&)>& width, int maxWidth);
// The 1-based pair of a "description|mask|..." filter whose mask holds Ext
// (ignoring case); the last pair when none does; 1 for an empty filter.
int FilterIndexOfExt(const QString& filter, const QString& ext);

// Distance 0..255 of two colours (0x00BBGGRR; a non-zero top byte marks a
// system colour, 255 apart from any RGB colour).
int ColorDistance(unsigned a, unsigned b);
