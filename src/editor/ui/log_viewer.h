#pragma once
// The log viewer of the program: a text viewer on a log file.
#include <QString>

class TTextViewer;

// Shows LogFile at its end in Viewer, which steps through the runs'
// sections ("Vaultkeep -") and their errors ("  *** ") and prints with the
// preferences' printer settings; modal when Modal. Without AllowEdit the
// viewer offers no erasing. Interface thread only.
void ShowLogViewer(TTextViewer& viewer, const QString& logFile, bool modal, bool allowEdit = true);
