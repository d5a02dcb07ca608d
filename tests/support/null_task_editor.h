#pragma once
// A task editor for tests that does nothing: fakes override only the calls
// they record.
#include <QString>

#include "task/task_editor.h"

class TNullTaskEditor : public TaskEditor {
 public:
  bool OpenTask(const QString&) override { return false; }
  bool CheckAndConfirmTask(const QString&) override { return false; }
  bool SaveTask() override { return false; }
  bool SaveTaskAs() override { return false; }
  void ShowTotals() override {}
  void ShowCurrentEntry() override {}
};
