/*
 * Turns tool tips off or on for a control and its present descendants through one shared event
 * filter; a property on each widget records the state.
 */
#include "widgets/show_hints.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace {

// Swallows the tool-tip events of the controls it watches.
class THintBlocker : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::ToolTip; }
};

THintBlocker& Blocker() {
  static THintBlocker blocker;
  return blocker;
}

const char* const kHintsOff = "vkHintsOff";

void Apply(QWidget* w, bool value) {
  // An unset property reads as false, so hints count as on, and repeated calls change nothing.
  if (value == ShowsHints(w)) return;
  w->setProperty(kHintsOff, !value);
  if (value) w->removeEventFilter(&Blocker());
  else w->installEventFilter(&Blocker());
}

}  // namespace

void SetShowHints(QWidget* control, bool value) {
  if (!control) return;
  Apply(control, value);
  for (QWidget* child : control->findChildren<QWidget*>()) Apply(child, value);
}

bool ShowsHints(const QWidget* control) { return !control->property(kHintsOff).toBool(); }
