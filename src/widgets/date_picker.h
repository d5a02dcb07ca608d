#pragma once
// Date pickers that speak the windows' language.
class QDateEdit;

// Shows Picker's date and its calendar (month and day names) in the
// language of the windows: the program's date format, or that language's
// short one while none is set.
void ShowDatesInWindowLanguage(QDateEdit* picker);
