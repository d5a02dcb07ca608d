/*
 * Stands in for a running start by registering itself with the desktop program when built and
 * withdrawing when destroyed, so the program must outlive it. The overrides read the public fields
 * at each call, which lets a test fill or change them after construction.
 */
#pragma once
// A start as a test stands it up for the desktop program: the parts are
// whatever the test sets here, handed in for the object's life.
#include "app/desktop_program.h"

class TTestStart : public TStartParts {
 public:
  explicit TTestStart(TDesktopProgram& main) : main_(main) { main_.SetStart(this); }
  ~TTestStart() override { main_.SetStart(nullptr); }
  // A copy would withdraw the start from the program on its own destruction while the original was
  // still in use.
  TTestStart(const TTestStart&) = delete;
  TTestStart& operator=(const TTestStart&) = delete;

  // None of these pointers is owned; one left null reads as a part the start does not have.
  TProgramIni* ini = nullptr;
  TBackupForm* form = nullptr;
  Prompter* prompts = nullptr;
  TaskEditor* editor = nullptr;
  TToolTasks* tools = nullptr;
  TAutoRuns* autoRuns = nullptr;
  TAfterActionState* endState = nullptr;
  TInteraction interaction = iaNone;

  TProgramIni* Ini() override { return ini; }
  TBackupForm* Form() override { return form; }
  Prompter* Prompts() override { return prompts; }
  TaskEditor* Editor() override { return editor; }
  TToolTasks* Tools() override { return tools; }
  TAutoRuns* Auto() override { return autoRuns; }
  TAfterActionState* EndState() override { return endState; }
  TInteraction InterActiveMode() const override { return interaction; }
  TThreadPriority BuThPr() const override { return tpNormal; }
  bool NoAutoMenu() const override { return false; }
  // The program's setters write the same fields a test sets, so the latest value wins.
  void SetAuto(TAutoRuns* runs) override { autoRuns = runs; }
  void SetEndState(TAfterActionState* end) override { endState = end; }
  void SetPrompts(Prompter* p) override { prompts = p; }

 private:
  TDesktopProgram& main_;
};
