#pragma once
// Tool tips on or off for a control and all its children, as the user's
// preference says. A control whose hints are off keeps its tool tip (F11
// still shows it) but does not pop it up. Interface thread only.
class QWidget;

void SetShowHints(QWidget* control, bool value);
// Whether SetShowHints last switched Control's hints on (the default).
bool ShowsHints(const QWidget* control);
