/*
 * Maps the main window's pages to titles, help codes and help pages, and scales pixel sizes. The
 * codes 1 to 5 that MainPageTitle hands out are the ones HelpTopicPage takes; the backup page's 0
 * ends in its default.
 */
#include "desktop/main_pages.h"

#include "foundation/translation.h"
#include "foundation/window_placement.h"

TPageTitle MainPageTitle(TMainPage page, TTaskKind tools) {
  switch (page) {
    case mpBackup:
      return {Tr("Data backups"), Tr("Data backups"), 0};
    case mpAutoBackup: {
      const QString caption = Tr("Backup schedules");
      return {caption + QStringLiteral(" (") + Tr("Automatic backups") + QStringLiteral(")"), caption, 1};
    }
    case mpScheduler:
      return {Tr("Scheduled tasks"), Tr("Scheduled tasks"), 2};
    case mpTools:
      // Leaves the first switch so that the second one picks the title by tool kind; any kind but
      // verify and cleanup gets the restore title.
      break;
  }
  switch (tools) {
    case tkVerify:
      return {Tr("Verify files"), Tr("Verify files"), 4};
    case tkCleanup:
      return {Tr("Delete files"), Tr("Delete files"), 5};
    default:
      break;
  }
  return {Tr("Restore files"), Tr("Restore files"), 3};
}

QString HelpTopicPage(int code) {
  switch (code) {
    case 1:
      return QStringLiteral("vk-auto.html");
    case 2:
      return QStringLiteral("vk-sched.html");
    case 3:
      return QStringLiteral("vk-panel.html#rest");
    case 4:
      return QStringLiteral("vk-panel.html#verify");
    case 5:
      return QStringLiteral("vk-panel.html#cleanup");
    default:
      return QStringLiteral("vk-panel.html");
  }
}

// 200 pixels at 144 dpi become 200 * 144 / 96 = 300.
int ScaleToMonitorDpi(int value, int monitorDpi) { return MulDiv(value, monitorDpi, 96); }

int ScaleFromFormDpi(int value, int monitorDpi, int formDpi) { return MulDiv(value, monitorDpi, formDpi); }
