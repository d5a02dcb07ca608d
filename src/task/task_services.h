#pragma once
// The preferences and the windows through which a task and a run reach the
// user. A virtual base: the backup form is both a task and a run context and
// holds one set for the two.
class Prompter;
class StatusView;
struct TVkSettings;

class TTaskServices {
 public:
  // Prefs, the program's preferences record, must outlive the object.
  explicit TTaskServices(const TVkSettings& prefs) : Prefs(prefs) {}
  TTaskServices(const TVkSettings&&) = delete;

  // The preferences new tasks and runs start from.
  const TVkSettings& Prefs;
  // The status window of scans; nullptr when there is none.
  StatusView* StatusWindow = nullptr;
  // Errors, passwords and questions; nullptr = nothing is asked.
  Prompter* Prompts = nullptr;

 protected:
  ~TTaskServices() = default;
};
