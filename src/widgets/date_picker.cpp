#include "widgets/date_picker.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QLocale>

#include "foundation/translation.h"
#include "program/program_values.h"

void ShowDatesInWindowLanguage(QDateEdit* picker) {
  const QLocale locale = NumberLocale();
  picker->setLocale(locale);
  if (QCalendarWidget* calendar = picker->calendarWidget()) calendar->setLocale(locale);
  picker->setDisplayFormat(DateFmtPicker.isEmpty() ? locale.dateFormat(QLocale::ShortFormat) : DateFmtPicker);
}
