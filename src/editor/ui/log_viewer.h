#pragma once
// The log viewer of the program: the shared text viewer on a log file.
#include <QString>

// Shows LogFile at its end in the text viewer that steps through the runs'
// sections ("Vaultkeep -") and their errors ("  *** ") and prints with the
// preferences' printer settings; modal when Modal. Without AllowEdit the
// viewer offers no erasing. Interface thread only.
void ShowLogViewer(const QString& logFile, bool modal, bool allowEdit = true);
