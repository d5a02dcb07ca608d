#pragma once
// The QApplication of the window tests (offscreen unless a platform is set)
// and the screenshots they leave for review in <build>/screenshots.
#include <QString>

class QWidget;

void EnsureWidgetApplication();
// Saves Widget as <build>/screenshots/<name>.png; returns the path.
QString SaveScreenshot(QWidget* widget, const QString& name);

#include <functional>

// Runs Answer on the next modal window with that object name once it is
// shown (polled every 10 ms by a timer of the event loop that runs it).
void OnNextModal(const QString& objectName, std::function<void(QWidget*)> answer);
// Clicks the child button named Button of the next modal window, after
// Check has looked at the window when given.
void ClickInNextModal(const QString& objectName, const QString& button, std::function<void(QWidget*)> check = {});
