#pragma once
// Return and Enter on the pages of a main window, where no dialog presses a
// default button: they press the focused push or tool button, as Space
// does. Interface thread only.
class QWidget;

// Every push and tool button below Page takes Return and Enter; a check box
// or radio button keeps its keys. Call once the page's buttons are made.
void PressButtonsOnReturn(QWidget* page);
