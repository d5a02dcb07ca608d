#pragma once
// The QApplication of the window tests (offscreen unless a platform is set)
// and the screenshots they leave for review in <build>/screenshots.
#include <QColor>
#include <QPoint>
#include <QString>
#include <QStringList>

class QWidget;

void EnsureWidgetApplication();
// Saves Widget as <build>/screenshots/<name>.png; returns the path.
QString SaveScreenshot(QWidget* widget, const QString& name);

// The looks windows are reviewed in: light and dark in English, and German in
// the light look.
enum class TLook { Light, Dark, German };
inline constexpr TLook kLooks[] = {TLook::Light, TLook::Dark, TLook::German};

// Puts a look into effect for its lifetime: the dark palette, or the German
// catalogues the build puts beside the test program. Windows take their texts
// when they are made: make them inside the scope.
class TLookScope {
 public:
  explicit TLookScope(TLook look);
  ~TLookScope();
  TLookScope(const TLookScope&) = delete;
  TLookScope& operator=(const TLookScope&) = delete;
  // "light", "dark" or "de": the end of a screenshot's name.
  QString Name() const;

 private:
  TLook look_;
};

// The texts Window shows (title, labels, buttons, group boxes, tabs, choices
// of fixed lists) that the catalogues of the language in use would still
// translate: left in English. Texts of objects marked "vkNoTranslate" are the
// user's and not looked at.
QStringList UntranslatedTexts(QWidget* window);
// The texts a shown Window cuts: a label, button, check box or group title
// given less room than its text needs, a tab title elided or scrolled away,
// a combo box's choice wider than its closed field.
// Each as "objectName: text".
QStringList CutTexts(QWidget* window);
// The shown controls of Window that are not wholly in sight: beyond the
// window's edge, or behind the edge of an area that must be scrolled to
// reach them. Each as "objectName: text".
QStringList HiddenControls(QWidget* window);

// The pages of Window that scroll sideways: a scroll area showing its
// horizontal scroll bar (lists and text views are not counted). Each as
// "objectName: ".
QStringList SidewaysScrolledPages(QWidget* window);

// The client height a window may take on a screen 768 pixels high, below a
// panel and its own title bar.
inline constexpr int kSmallScreenClientHeight = 700;

// WCAG contrast ratio of two colours (1 to 21).
double ContrastRatio(const QColor& a, const QColor& b);

#include <functional>
#include <optional>

// Runs the event loop until Done holds; false after Ms milliseconds.
bool WaitForEvents(const std::function<bool()>& done, int ms = 30000);
// In a test on an X display (support/x_child.h): a left click at At in
// Widget (its middle when not given), as the mouse gives it.
void XClickOn(QWidget* widget, std::optional<QPoint> at = std::nullopt);

// Runs Answer on the next modal window with that object name once it is
// shown (polled every 10 ms by a timer of the event loop that runs it).
void OnNextModal(const QString& objectName, std::function<void(QWidget*)> answer);
// Clicks the child button named Button of the next modal window, after
// Check has looked at the window when given.
void ClickInNextModal(const QString& objectName, const QString& button, std::function<void(QWidget*)> check = {});
// Chooses File in the next modal file dialog, as a user who types its path and presses OK.
void ChooseInNextFileDialog(const QString& file);

class TShowTextDialog;
// The text viewer on screen, as a user sees it: the visible window named
// "ShowTextDialog"; null when none shows.
TShowTextDialog* ShownTextViewer();
