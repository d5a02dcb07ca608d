/*
 * Works out the tray menu's entries, the argument a chosen entry stands for, the icon of a style
 * and the place of the schedule overview. The tag ties the first two together: BuildTaskMenu puts
 * the slot number in it and TaskMenuArgument turns it back into a slot.
 */
#include "desktop/tray_menu.h"

#include "foundation/translation.h"
#include "program/auto_task.h"

namespace {
constexpr int kAnchorInset = 50;
}

const std::array<TIconStyleItem, 3> IconStyleItems = {{
    {"itWhiteIcon", N_("White arrow"), "BIC", 0},
    {"itYellowIcon", N_("Yellow arrow"), "BICC", 1},
    {"itOldIcon", N_("Old-style"), "BICB", 2},
}};

QString IconOfStyle(int oldIcon) {
  for (const TIconStyleItem& item : IconStyleItems)
    if (item.OldIcon == oldIcon) return QString::fromLatin1(item.Resource);
  return QStringLiteral("BIC");
}

std::vector<TTaskMenuItem> BuildTaskMenu(const std::vector<TAutoTask>& autoTasks) {
  std::vector<TTaskMenuItem> items;
  for (size_t i = 0; i < autoTasks.size(); ++i) {
    if (autoTasks[i].TaskName.isEmpty()) continue;
    const int nr = int(i) + 1;
    // The entry for all slots is added with the first named slot, so a list without names stays
    // empty.
    if (items.empty()) items.push_back({Tr("All \"By request\""), QStringLiteral("itmAll"), 0});
    // Slot 10 gets a caption starting "A - ", the name itmAuto10 and tag 10.
    items.push_back({QString::number(nr, 16).toUpper() + QStringLiteral(" - ") + autoTasks[i].TaskName,
                     QStringLiteral("itmAuto") + QString::number(nr), nr});
  }
  return items;
}

bool TaskMenuArgument(int tag, const std::vector<TAutoTask>& autoTasks, QString& argument, QString& name) {
  if (tag == 0) {
    argument = QStringLiteral("#0");
    name = Tr("all");
    return true;
  }
  if (tag < 1 || tag > int(autoTasks.size()) || autoTasks[size_t(tag - 1)].TaskName.isEmpty()) return false;
  argument = u'#' + QString::number(tag);
  name = autoTasks[size_t(tag - 1)].TaskName;
  return true;
}

// On a 1920x1080 monitor with a 30 pixel panel at the top, a 400x300 window goes to x = 1920 - 50
// - 400 = 1470 and y = 30 + 50 = 80.
QPoint ScheduleOverviewPos(const QRect& bounds, const QRect& workArea, QSize size) {
  const int right = workArea.x() + workArea.width() - kAnchorInset - size.width();
  const int bottom = workArea.y() + workArea.height() - kAnchorInset - size.height();
  if (workArea.left() > bounds.left()) return {workArea.left() + kAnchorInset, bottom};
  if (workArea.top() > bounds.top()) return {right, workArea.top() + kAnchorInset};
  return {right, bottom};
}
