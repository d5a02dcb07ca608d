#pragma once
// The program's restore, verify and clean-up windows, owned by the window
// program: each window and its task are made on first use and live until
// the holder goes. The restore and clean-up windows share the confirmation
// list the holder is given. Every use hands in the run context, whose preferences
// the task keeps and whose log, views and main services serve the window's
// runs, and the program INI, whose window settings the first use reads.
// Program end writes them back once; a failed write is shown with the file
// and the reason, alike for every kind. Interface thread only.
#include <QString>
#include <functional>
#include <memory>

#include "tools/tool_kinds.h"

class TCleanUpDialog;
class TConfirmFiles;
class TRestoreDialog;
class TRunContext;
class TQuillpost;
class TToolTask;
class TToolWindow;
class TVerifyDialog;

class TToolWindows {
 public:
  // Confirm is the confirmation list of the restore and clean-up runs,
  // MailSender (may be null) the sender of their mail dialog's test mail;
  // both outlive this object.
  explicit TToolWindows(TConfirmFiles& confirm, TQuillpost* mailSender = nullptr);
  // SaveSettings unless done, then frees each window before its task.
  ~TToolWindows();
  TToolWindows(const TToolWindows&) = delete;
  TToolWindows& operator=(const TToolWindows&) = delete;

  // Called once for each window when it is made (the scheduled-task button's binding).
  std::function<void(TTaskKind kind, TToolWindow& window)> OnMade;
  // A start that shows no window (a quiet run): a settings write that fails
  // goes into the program's log (and, after a failed run, its error log)
  // instead of an error window.
  bool NoWindows = false;

  // The window of Kind with Ctx as its run context.
  TToolWindow& Window(TTaskKind kind, TRunContext& ctx, const QString& iniName);
  TRestoreDialog& Restore(TRunContext& ctx, const QString& iniName);
  TVerifyDialog& Verify(TRunContext& ctx, const QString& iniName);
  TCleanUpDialog& Cleanup(TRunContext& ctx, const QString& iniName);

  // The window of Kind, when made, moves to its default place.
  void ResetPosition(TTaskKind kind);
  // Program end: writes the settings of Kind's window, when made, into the
  // program INI and forgets the INI, so that nothing writes them again. A
  // window whose settings cannot be written says so in an error window.
  void SaveSettings(TTaskKind kind);
  // SaveSettings of every kind.
  void SaveSettings();

 private:
  struct TKindWindow {
    std::unique_ptr<TToolTask> task;
    std::unique_ptr<TToolWindow> window;
    TRunContext* context = nullptr;  // of the last use
  };
  TConfirmFiles& confirm_;
  TQuillpost* const mailSender_;
  TKindWindow made_[3];
};
