#pragma once
// The run log's live error list in the window program: the list window of the
// task editor, opened at the screen's top right corner. Interface thread only.
#include "run/run_log.h"

class TErrorListViews : public TRunLogViews {
 public:
  void OpenErrorList(const QString& title, const QString& description) override;
  void AddErrorListItem(const QString& text) override;
  void CloseErrorList() override;
};
