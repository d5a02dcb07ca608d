#pragma once
// The task editor's "Time schedule" button: the open task's file bound to an
// automatic-task slot of the main window, or its existing slot shown there.
// Main thread.
#include <QPoint>
#include <QString>
#include <functional>

class Prompter;
class TSlotServices;

// Nothing unless TaskSaved says the open task is saved (or was saved now).
// With a slot that runs TaskFile the user chooses "Add" or "Edit" (below the
// button at Pos); "Edit" shows that slot, "Add" (or no slot yet) binds the
// file to a free slot, asking first only when it had none. True when the
// editor closes: a slot was shown or bound.
bool sbAutoClick(TSlotServices& main, Prompter& prompts, const QString& taskFile, QPoint pos,
                 const std::function<bool()>& taskSaved);
