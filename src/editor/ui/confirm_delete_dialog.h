#pragma once
// The question before a task deletes its source files after the backup:
// "Yes" ("OKBtn") or "No" ("CancelBtn"), with "cbDeleteDirs" (also empty
// subfolders) and "cbDelRootDir" (also empty root folders). Interface thread only.
#include <QString>

// Titel is the window's caption; DelDirs bit 0 and bit 1 are the two boxes,
// rewritten on "Yes". True on "Yes".
bool ConfirmSourceDeleteDialog(const QString& titel, int& delDirs);
