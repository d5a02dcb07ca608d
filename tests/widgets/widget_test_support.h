#pragma once
// The QApplication of the window tests (offscreen unless a platform is set)
// and the screenshots they leave for review in <build>/screenshots.
#include <QString>

class QWidget;

void EnsureWidgetApplication();
// Saves Widget as <build>/screenshots/<name>.png; returns the path.
QString SaveScreenshot(QWidget* widget, const QString& name);
