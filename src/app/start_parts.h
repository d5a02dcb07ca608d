#pragma once
// The parts of one start that the desktop program reaches: TStartSession
// (start_session.h) implements it and hands itself to the desktop program
// while it lives. What the start makes later (its automatic runs, its end
// state) and the prompter of a question asked before the open task exists
// are registered here by whoever makes them, and taken back before they go.
// Main thread.
#include "engine/copy_thread.h"
#include "program/interaction.h"

class Prompter;
class TAutoRuns;
class TBackupForm;
class TaskEditor;
class TProgramIni;
class TToolTasks;
struct TAfterActionState;

class TStartParts {
 public:
  virtual ~TStartParts() = default;

  // The program INI with the automatic-task slots.
  virtual TProgramIni* Ini() = 0;
  // The open task of the program: the backup page starts its runs on it;
  // nullptr until the start has made it.
  virtual TBackupForm* Form() = 0;
  // The prompter registered by SetPrompts, else the open task's.
  virtual Prompter* Prompts() = 0;
  // The task editor the backup page calls; nullptr: the editor is not
  // available. A program end closes it first; it writes its settings with
  // the preferences.
  virtual TaskEditor* Editor() = 0;
  // The restore, verify and clean-up task files; nullptr: none open.
  virtual TToolTasks* Tools() = 0;
  // The start's automatic runs and end state, while it runs.
  virtual TAutoRuns* Auto() = 0;
  virtual TAfterActionState* EndState() = 0;
  // The command line's interaction, and the copy priority of runs started
  // from the windows ("speed").
  virtual TInteraction InterActiveMode() const = 0;
  virtual TThreadPriority BuThPr() const = 0;
  // Started with "/disable": the autostart entry is left alone.
  virtual bool NoAutoMenu() const = 0;

  // Registered by their maker; nullptr takes them back.
  virtual void SetAuto(TAutoRuns* runs) = 0;
  virtual void SetEndState(TAfterActionState* end) = 0;
  // A prompter of its own for a question asked while the open task does
  // not exist yet: Prompts() answers with it until it is taken back.
  virtual void SetPrompts(Prompter* prompts) = 0;
};
