/*
 * Holds the program-wide values and derives the locale's formats. Until InitLocaleFormats runs,
 * the formats keep the initial values below, with TimeFmtLong and DateFmtPicker empty. It reads
 * the default QLocale once, so a later change of locale needs another call.
 */
#include "program/program_values.h"

#include <QLocale>

#include "foundation/date_time.h"

QString IniDir;
QString TaskFolder;
QString DefaultLogFile;
QString DefaultTempDir;
QString WorkTempDir;
QString LogonUserName;

int ErrorCount = 0;
int StartApp = 0;
bool EventSourceRegistered = false;

// Minutes are "mm" in the picker format but "nn" in the class library's, so the two are not
// interchangeable.
QString TimeFmtPicker = QStringLiteral("HH:mm");
QString TimeFmtShort = QStringLiteral("hh:nn");
QString TimeFmtLong;
QString DateFmtPicker;
QString DateFmtShort = QStringLiteral("yyyy-MM-dd");

QString QtPickerFormat(const QString& format) {
  QString qt = format;
  return qt.replace(QStringLiteral("tt"), QStringLiteral("AP"));
}

void InitLocaleFormats() {
  const QLocale locale;
  const QString time = locale.timeFormat(QLocale::ShortFormat);
  // An "a" in Qt's time format marks the AM/PM part.
  if (time.contains(u'a', Qt::CaseInsensitive)) {
    TimeFmtPicker = QStringLiteral("hh:mm tt");
    TimeFmtShort = QStringLiteral("hh:nn am/pm");
    TimeFmtLong = QStringLiteral("hh:nn:ss am/pm");
  } else {
    TimeFmtPicker = QStringLiteral("HH:mm");
    TimeFmtShort = QStringLiteral("hh:nn");
    TimeFmtLong = QStringLiteral("hh:nn:ss");
  }
  // Date order: 0 month first, 1 day first, else year first.
  const QString date = locale.dateFormat(QLocale::ShortFormat);
  const qsizetype d = date.indexOf(u'd'), m = date.indexOf(u'M'), y = date.indexOf(u'y');
  int order = 2;
  // "M/d/yy" gives m=0, d=2, y=4, so month first; "yyyy-MM-dd" fails both tests and stays year
  // first.
  if (m >= 0 && d >= 0 && m < d && (y < 0 || m < y))
    order = 0;
  else if (d >= 0 && m >= 0 && d < m && (y < 0 || d < y))
    order = 1;
  // Only the order is taken from the locale; the separators are fixed.
  DateFmtPicker = order == 0   ? QStringLiteral("MM/dd/yyyy")
                  : order == 1 ? QStringLiteral("dd.MM.yyyy")
                               : QStringLiteral("yyyy-MM-dd");
  DateFmtShort = DateFmtPicker;
}

QString MakerYears() {
  int y, m, d;
  DecodeDate(Date(), y, m, d);
  return QStringLiteral("2002-%1 ").arg(y);
}
