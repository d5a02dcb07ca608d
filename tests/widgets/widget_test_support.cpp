#include "widget_test_support.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPixmap>
#include <QWidget>
#include <QAbstractButton>
#include <QPushButton>
#include <QStyle>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QTabBar>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QStyleOptionComboBox>
#include <QThread>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QTreeWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "foundation/translation.h"
#include "support/x_child.h"
#include "support/xvfb.h"
#include "widgets/check_boxes.h"
#include "widgets/kt_buttons.h"
#include "widgets/show_memo.h"
#include "widgets/style_utils.h"
#include "widgets/translate_component.h"

// fontconfig keeps its configuration until the process ends, and so does
// libdbus the connection Qt's X11 platform opens (tests under Xvfb).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }

void EnsureWidgetApplication() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "vaultkeep-widget-test";
  static char* argv[] = {name, nullptr};
  // Kept for the life of the test program.
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
  QApplication::setStyle(QStringLiteral("Fusion"));
  InitStyleNames();
}

QString SaveScreenshot(QWidget* widget, const QString& name) {
  const QString dir = QStringLiteral(VK_BINARY_DIR "/screenshots");
  QDir().mkpath(dir);
  const QString path = dir + u'/' + name + QStringLiteral(".png");
  // A text set since the last turn of the event loop has not yet resized its
  // label: lay out as the screen would before it paints.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  widget->grab().save(path);
  return path;
}

TLookScope::TLookScope(TLook look) : look_(look) {
  EnsureWidgetApplication();
  if (look_ == TLook::Dark) {
    SetDarkStyleName(QString::fromLatin1(kDarkStyleName));
    if (!ApplyDarkMode(true)) ADD_FAILURE() << "the dark look is not available";
  } else if (look_ == TLook::German) {
    if (!QFileInfo::exists(GetLocaleDir() + QStringLiteral("de/LC_MESSAGES/default.mo")))
      ADD_FAILURE() << "the build compiles the catalogues to " << GetLocaleDir().toStdString();
    UseLanguage(QStringLiteral("de"));
  }
}

TLookScope::~TLookScope() {
  if (look_ == TLook::Dark) {
    ApplyDarkMode(false);
    SetDarkStyleName(StartStyleName);
  } else if (look_ == TLook::German) {
    UseLanguage(QString());
  }
}

QString TLookScope::Name() const {
  switch (look_) {
    case TLook::Dark: return QStringLiteral("dark");
    case TLook::German: return QStringLiteral("de");
    default: return QStringLiteral("light");
  }
}

namespace {

void CollectUntranslated(QObject* object, QStringList& found) {
  if (object->property("vkNoTranslate").toBool()) return;
  QStringList texts;
  if (auto* w = qobject_cast<QWidget*>(object); w && w->isWindow()) texts << w->windowTitle();
  if (auto* label = qobject_cast<QLabel*>(object)) texts << label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(object)) texts << button->text();
  if (auto* box = qobject_cast<QGroupBox*>(object)) texts << box->title();
  if (auto* tabs = qobject_cast<QTabBar*>(object))
    for (int i = 0; i < tabs->count(); ++i) texts << tabs->tabText(i);
  if (auto* combo = qobject_cast<QComboBox*>(object);
      combo && (!combo->isEditable() || combo->property(kTranslateItemsProperty).toBool()))
    for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(object)) texts << spin->specialValueText();
  if (auto* tree = qobject_cast<QTreeWidget*>(object))
    for (int i = 0; i < tree->columnCount(); ++i) texts << tree->headerItem()->text(i);
  if (auto* list = qobject_cast<QListWidget*>(object); list && list->property(kTranslateItemsProperty).toBool())
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
  for (const QString& text : texts) {
    if (text.isEmpty()) continue;
    for (const char* domain : {kDefaultTextDomain, kDialogsTextDomain})
      if (DGetText(QString::fromLatin1(domain), text) != text) {
        found << text;
        break;
      }
  }
  for (QObject* child : object->children()) CollectUntranslated(child, found);
}

}  // namespace

QStringList UntranslatedTexts(QWidget* window) {
  QStringList found;
  CollectUntranslated(window, found);
  return found;
}

namespace {

// The parts of composite controls (a spin box's edit, a combo's list, a
// view's viewport, scroll bars) are judged with their control.
bool PartOfAControl(QWidget* w, QWidget* window) {
  if (qobject_cast<QScrollBar*>(w) || w->objectName().startsWith(QLatin1String("qt_"))) return true;
  for (QWidget* a = w->parentWidget(); a && a != window; a = a->parentWidget())
    if (qobject_cast<QAbstractSpinBox*>(a) || qobject_cast<QComboBox*>(a) || qobject_cast<QAbstractItemView*>(a) ||
        qobject_cast<QTabBar*>(a) || qobject_cast<QTextEdit*>(a) || qobject_cast<QPlainTextEdit*>(a))
      return true;
  return false;
}

QString Described(QWidget* w, const QString& text) {
  QString name = w->objectName();
  if (name.isEmpty()) name = QString::fromLatin1(w->metaObject()->className());
  return name + QStringLiteral(": ") + text;
}

// The shown controls of Window that tests judge.
QList<QWidget*> ShownControls(QWidget* window) {
  QList<QWidget*> shown;
  for (QWidget* w : window->findChildren<QWidget*>())
    if (w->isVisible() && w->window() == window && !PartOfAControl(w, window)) shown << w;
  return shown;
}

// The texts a closed combo box cuts: its current text and each choice that,
// once chosen, would not fit its field. Editable boxes hold the user's text
// and scroll it.
QStringList ComboCutTexts(QComboBox* combo) {
  if (combo->isEditable()) return {};
  QStyleOptionComboBox option;
  option.initFrom(combo);
  option.editable = false;
  option.frame = combo->hasFrame();
  option.subControls = QStyle::SC_All;
  const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
  const QFontMetrics metrics = combo->fontMetrics();
  QStringList cut;
  if (auto* check = dynamic_cast<TCheckComboBox*>(combo)) {
    // It draws its own line of the checked choices after a blank.
    const QString shown = check->DisplayText();
    if (metrics.horizontalAdvance(u' ' + shown) > field.width()) cut << shown;
    return cut;
  }
  for (int i = 0; i < combo->count(); ++i) {
    const QString text = combo->itemText(i);
    const int icon = combo->itemIcon(i).isNull() ? 0 : combo->iconSize().width() + 4;
    // The style draws the text a pixel in from each side of the field.
    if (metrics.horizontalAdvance(text) + icon + 2 > field.width()) cut << text;
  }
  return cut;
}

}  // namespace

QStringList CutTexts(QWidget* window) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QStringList found;
  for (QWidget* w : ShownControls(window)) {
    if (auto* label = qobject_cast<QLabel*>(w)) {
      if (label->text().isEmpty() || label->pixmap().isNull() == false) continue;
      const QRect room = label->contentsRect();
      const bool cut = label->wordWrap() ? label->heightForWidth(label->width()) > label->height() + 1
                                         : label->sizeHint().width() > label->width() + 1 ||
                                               label->minimumSizeHint().height() > label->height() + 1;
      if (cut && room.width() > 0) found << Described(w, label->text());
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      if (button->text().isEmpty()) continue;
      // A push button's text needs its width and the button's margins, not
      // the style's least width for a button.
      int need = button->sizeHint().width();
      // Our own buttons lay out their glyph's room and caption themselves.
      if (qobject_cast<QPushButton*>(button) && !dynamic_cast<TKtButton*>(button)) {
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        const int margins = 2 * (button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
                                 button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button));
        need = std::min(need, button->fontMetrics().size(Qt::TextShowMnemonic, button->text()).width() + icon + margins);
      }
      if (need > button->width() + 1 || button->sizeHint().height() > button->height() + 1)
        found << Described(w, button->text());
    } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
      if (!box->title().isEmpty() && box->fontMetrics().horizontalAdvance(box->title()) + 16 > box->width())
        found << Described(w, box->title());
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
      for (const QString& text : ComboCutTexts(combo)) found << Described(w, text);
    } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
      for (int i = 0; i < tabs->count(); ++i) {
        if (!tabs->isTabVisible(i)) continue;
        const QRect r = tabs->tabRect(i);
        const int icon = tabs->tabIcon(i).isNull() ? 0 : tabs->iconSize().width() + 4;
        const int need = tabs->fontMetrics().horizontalAdvance(QString(tabs->tabText(i)).remove(u'&')) + icon + 8;
        if (need > r.width() || !tabs->rect().contains(r.adjusted(1, 1, -1, -1)))
          found << Described(w, tabs->tabText(i));
      }
    }
  }
  return found;
}

QStringList HiddenControls(QWidget* window) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QStringList found;
  for (QWidget* w : ShownControls(window)) {
    const bool control = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
                         qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                         qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QGroupBox*>(w) ||
                         qobject_cast<QAbstractItemView*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                         qobject_cast<QTextEdit*>(w) || qobject_cast<QTabBar*>(w);
    if (!control) continue;
    const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
    QRect clip = window->rect();
    for (QWidget* a = w->parentWidget(); a && a != window; a = a->parentWidget())
      clip &= QRect(a->mapTo(window, QPoint(0, 0)), a->size());
    if (!clip.contains(r.adjusted(1, 1, -1, -1))) {
      QString text;
      if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
      if (auto* button = qobject_cast<QAbstractButton*>(w)) text = button->text();
      if (auto* box = qobject_cast<QGroupBox*>(w)) text = box->title();
      found << Described(w, text);
    }
  }
  return found;
}

QStringList SidewaysScrolledPages(QWidget* window) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QStringList found;
  for (QScrollArea* area : window->findChildren<QScrollArea*>())
    if (area->isVisible() && area->horizontalScrollBar()->isVisible())
      found << Described(area->widget() ? area->widget() : area, QString());
  return found;
}

bool WaitForEvents(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

void XClickOn(QWidget* widget, std::optional<QPoint> at) {
  const QString error = XClick(XDisplay(), widget->mapToGlobal(at.value_or(widget->rect().center())));
  if (!error.isEmpty()) ADD_FAILURE() << "no click on " << widget->objectName().toStdString() << ": " << error.toStdString();
}

double ContrastRatio(const QColor& a, const QColor& b) {
  auto luminance = [](const QColor& c) {
    auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void OnNextModal(const QString& objectName, std::function<void(QWidget*)> answer) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, objectName, answer] {
    QWidget* window = QApplication::activeModalWidget();
    if (!window || !window->isVisible() || window->objectName() != objectName) return;
    timer->stop();
    timer->deleteLater();
    answer(window);
  });
  timer->start();
}

void ChooseInNextFileDialog(const QString& file) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, file] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    dialog->selectFile(file);
    static_cast<QDialog*>(dialog)->accept();
  });
  timer->start();
}

void ClickInNextModal(const QString& objectName, const QString& button, std::function<void(QWidget*)> check) {
  OnNextModal(objectName, [button, check](QWidget* window) {
    if (check) check(window);
    auto* b = window->findChild<QAbstractButton*>(button);
    if (!b) {
      ADD_FAILURE() << "no button " << button.toStdString() << " in " << window->objectName().toStdString();
      window->close();
      return;
    }
    b->click();
  });
}

TShowTextDialog* ShownTextViewer() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->objectName() == QStringLiteral("ShowTextDialog")) return static_cast<TShowTextDialog*>(w);
  return nullptr;
}
