#pragma once
// The light and the dark look: both the Fusion style, with the standard
// palette or a dark one. The light look is the one active at start; the dark
// one is named by the configuration (kDarkStyleName for our dark palette).
// Interface thread only; needs a QApplication.
#include <QColor>
#include <QPalette>
#include <QString>

inline constexpr char kDarkStyleName[] = "Fusion Dark";

extern QString StartStyleName;
extern QString LightStyleName;
extern QString DarkStyleName;

// Remembers the look active now as the start and light one (program start).
void InitStyleNames();
// The name of the active look.
QString ActiveStyleName();
void SetDarkStyleName(const QString& name);
// Switches to the dark or the light look unless it is active (names compare
// ignoring case). False when the look cannot be set; the look stays.
bool ApplyDarkMode(bool dark);
// True when the desktop portal says the user prefers dark applications.
bool IsWindowsDarkMode();
bool FollowWindowsDarkMode();
// True while a look other than the start one is active; the start look is
// the plain one, whose colours the controls choose themselves.
bool IsStyled();
// Styled while IsStyled, else Unstyled.
template <class T>
T StyledValue(const T& unstyled, const T& styled) {
  return IsStyled() ? styled : unstyled;
}
// The active look's colour for Role, or Default with the plain look.
QColor StyleColor(QPalette::ColorRole role, const QColor& def);
// The selection colours of owner-drawn lists: the look's, or in the plain
// look RGB 166, 202, 240 with navy text.
QColor ListSelectionColor();
QColor ListSelectionTextColor();
// The active look's value of a system colour (a palette role).
QColor StyleSystemColor(QPalette::ColorRole role);
// Color readable on Palette's window background: a dark colour on a dark
// background is turned light with the same hue.
QColor ReadableOn(const QColor& color, const QPalette& palette);
// Distance 0..255 of two colours, for choosing one that stands out.
int ColorDistance(const QColor& a, const QColor& b);
