/*
 * Switches the application between a light and a dark look by setting a style and a palette
 * together, and answers colour questions from the current palette. InitStyleNames records the
 * style active at start, SetDarkStyleName chooses the dark one, and ApplyDarkMode picks between
 * the two names. IsStyled compares the active name with the start name, and the colour helpers for
 * lists use it to decide between palette colours and fixed ones.
 */
#include "widgets/style_utils.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyleOptionButton>
#include <QStyle>
#include <QStyleFactory>

#include "foundation/window_placement.h"
#include "platform/desktop_portal.h"

QString StartStyleName;
QString LightStyleName;
QString DarkStyleName;

namespace {

// Empty until ApplyDarkMode first succeeds; until then ActiveStyleName reports the name of the
// application's own style.
QString& ActiveName() {
  static QString name;
  return name;
}

QPalette DarkPalette() {
  QPalette p;
  const QColor window(45, 45, 48), base(30, 30, 32), text(230, 230, 230), disabled(130, 130, 130);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::ToolTipBase, window);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, disabled);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, window);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, QColor(255, 80, 80));
  p.setColor(QPalette::Light, QColor(70, 70, 74));
  p.setColor(QPalette::Midlight, QColor(60, 60, 64));
  p.setColor(QPalette::Mid, QColor(40, 40, 42));
  p.setColor(QPalette::Dark, QColor(20, 20, 22));
  p.setColor(QPalette::Shadow, Qt::black);
  p.setColor(QPalette::Highlight, QColor(42, 130, 218));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Link, QColor(90, 160, 240));
  // A setColor without a group sets the role for all groups, so the disabled colours must come
  // after the general ones or they would be overwritten.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, disabled);
  return p;
}

// The dark look: Fusion draws the frames of check boxes and radio buttons a
// shade darker than the window, which a dark window swallows; here they are
// drawn as if on a light window, so that an unchecked box shows.
class TDarkFusionStyle : public QProxyStyle {
 public:
  TDarkFusionStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton) {
      QProxyStyle::drawPrimitive(element, option, painter, widget);
      return;
    }
    // The option is const, so the changed palette goes into a copy. An option that is not a
    // button's supplies only its QStyleOption part.
    QStyleOptionButton framed;
    if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option))
      framed = *button;
    else
      framed.QStyleOption::operator=(*option);
    framed.palette.setColor(QPalette::Window, QColor(175, 175, 180));
    QProxyStyle::drawPrimitive(element, &framed, painter, widget);
  }
};

}  // namespace

void InitStyleNames() {
  // All three names start equal, so ApplyDarkMode(true) changes nothing until SetDarkStyleName
  // gives another name.
  StartStyleName = ActiveStyleName();
  LightStyleName = StartStyleName;
  DarkStyleName = StartStyleName;
}

QString ActiveStyleName() {
  if (ActiveName().isEmpty() && QApplication::style()) return QApplication::style()->name();
  return ActiveName();
}

void SetDarkStyleName(const QString& name) {
  LightStyleName = StartStyleName;
  DarkStyleName = name;
}

bool ApplyDarkMode(bool dark) {
  const QString name = dark ? DarkStyleName : LightStyleName;
  if (name.compare(ActiveStyleName(), Qt::CaseInsensitive) == 0) return true;
  // The dark name is our own and no key of QStyleFactory, so it is recognised before the factory
  // is asked; the factory returns null for a name it does not know.
  const bool darkPalette = name.compare(QString::fromLatin1(kDarkStyleName), Qt::CaseInsensitive) == 0;
  QStyle* style = darkPalette ? new TDarkFusionStyle : QStyleFactory::create(name);
  if (!style) {
    qWarning("The style \"%s\" is not available", qUtf8Printable(name));
    return false;
  }
  // The application takes ownership of the style. The name is stored last, so a failed creation
  // above leaves the old name in force.
  QApplication::setStyle(style);
  QApplication::setPalette(darkPalette ? DarkPalette() : style->standardPalette());
  ActiveName() = name;
  return true;
}

bool IsWindowsDarkMode() {
  unsigned scheme = 0;
  // A failed read counts as light, so FollowWindowsDarkMode then applies the light look.
  return ReadPortalColorScheme(scheme) && scheme == 1;
}

bool FollowWindowsDarkMode() { return ApplyDarkMode(IsWindowsDarkMode()); }

bool IsStyled() { return ActiveStyleName().compare(StartStyleName, Qt::CaseInsensitive) != 0; }

QColor StyleColor(QPalette::ColorRole role, const QColor& def) {
  return IsStyled() ? QApplication::palette().color(role) : def;
}

QColor ListSelectionColor() { return StyleColor(QPalette::Highlight, QColor(166, 202, 240)); }

QColor ListSelectionTextColor() { return StyleColor(QPalette::HighlightedText, QColor(0, 0, 128)); }

QColor StyleSystemColor(QPalette::ColorRole role) { return QApplication::palette().color(role); }

// Both lightness values must be below 128 for a change. Navy (0, 0, 128) has lightness 64 and
// becomes 191 on a dark window.
QColor ReadableOn(const QColor& color, const QPalette& palette) {
  if (palette.color(QPalette::Window).lightness() < 128 && color.lightness() < 128)
    return QColor::fromHsl(color.hslHue(), color.hslSaturation(), 255 - color.lightness());
  return color;
}

int ColorDistance(const QColor& a, const QColor& b) {
  auto pack = [](const QColor& c) { return unsigned(c.red()) | unsigned(c.green()) << 8 | unsigned(c.blue()) << 16; };
  // The unsigned arguments select the integer overload; without one in scope, QColor's implicit
  // conversion from QRgb would make this function call itself.
  return ColorDistance(pack(a), pack(b));
}
