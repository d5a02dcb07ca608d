/*
 * Stands in for the editor's dialogs in tests by passing each request either to a function the
 * test has set or to the real dialogs of a bound window. The choice is made anew at each call, so
 * a test can set, swap or clear a function between two steps. Arguments and results go through
 * unchanged in both directions. Bind has to come before the first request without a function,
 * because Window throws when there is nothing to fall back on.
 */
#pragma once
// The editor's dialogs as a test scripts them: each answer that is set is
// given without a window; one left unset opens the window's own dialog of
// the editor bound with Bind.
#include <functional>
#include <memory>
#include <stdexcept>

#include "editor/ui/editor_dialogs.h"

// Owns the window's dialogs object but not the editor it was made for. The functions are public
// members, so a test assigns them directly, and assigning nullptr returns that one dialog to the
// window.
class TScriptedEditorDialogs final : public TEditorDialogs {
 public:
  using TChoose = std::function<QString(const QString& title, const QString& start)>;
  using TChooseMany = std::function<QStringList(const QString& title, const QString& start)>;
  // These share one signature so that a single lambda can be assigned to several of them, for
  // example to answer plain and source folder requests alike. What the function returns is handed
  // to the editor as the user's choice, with no check in between.
  TChoose ChooseOpenFileWith, ChooseSaveFileWith, ChooseFolderWith, ChooseSourceDirWith, ChooseLogFileWith;
  TChooseMany ChooseFilesWith, ChooseShortcutTasksWith;
  // The optional lets a script tell no answer at all from an answer with no entries chosen.
  std::function<std::optional<std::vector<int>>(const QString& title, const QString& text, const QStringList& items)>
      ChooseEntriesWith;
  // One function serves both loading and saving; save is the only argument meant to tell them
  // apart, so a script for both has to look at it.
  std::function<QString(const QString& title, const QString& start, bool save)> ChooseTypeListFileWith;
  std::function<QString(QPoint pos)> ChooseTimePlaceholderWith;
  // Functions that return bool play the whole dialog: they write the new values through the
  // reference and return true for an accepted edit. Nothing is undone on false, so a script that
  // plays a cancel should leave its arguments alone.
  std::function<bool(TFtpParams& ftpPar)> EditFtpWith;
  std::function<bool(QPoint pos, TTextFilter& filter)> EditNameFilterWith;
  std::function<bool(const QString& dir, TTextFilter& filter)> PickSourceFilesWith;
  std::function<bool(QPoint pos, QStringList& masks, QString& text)> EditMaskListWith;
  std::function<bool(QPoint pos, QString& mask)> EditMaskWith;
  std::function<bool(TMailData& data, TMailMode& mode)> EditMailWith;
  std::function<bool(TExternalProg& pre, TExternalProg& post, int& cmdEnc)> EditProgramsWith;
  // Only the first three values can be changed; noSize comes by value and merely informs the
  // script.
  std::function<bool(int& mode, int& delta, bool& ignoreDst, bool noSize)> EditCompareWith;
  std::function<bool(QStringList& types)> EditNoCompTypesWith;
  // A script has to fill in buTa itself before it returns its result, since no wizard page runs.
  std::function<TModalResult(TWizardTask& buTa, const TWizardServices& services)> RunWizardWith;
  // The functions without a result are used for recording. Even an empty lambda counts as set and
  // keeps the window from opening.
  std::function<void(const QString& title, const QString& base, const QString& hint, TPreviewOptions options,
                     const std::vector<TSelectionLine>& lines)>
      ShowPreviewWith;
  std::function<void(const QString& dir)> ShowFolderFilesWith;
  std::function<void(QPoint pos, const QString& hint, bool transient)> ShowHintWith;
  std::function<void(const QString& url)> OpenUrlWith;

  // The unscripted dialogs are Editor's own.
  void Bind(TBackupEditor& editor) { window_ = std::make_unique<TEditorWindowDialogs>(editor); }

  // Only the chosen side of the conditional is evaluated. With a function set, Window is not
  // called, so a test that scripts all it uses needs no bound editor. The overrides below rely on
  // the same rule.
  QString ChooseOpenFile(const QString& title, const QString& start) override {
    return ChooseOpenFileWith ? ChooseOpenFileWith(title, start) : Window().ChooseOpenFile(title, start);
  }
  QString ChooseSaveFile(const QString& title, const QString& start) override {
    return ChooseSaveFileWith ? ChooseSaveFileWith(title, start) : Window().ChooseSaveFile(title, start);
  }
  QString ChooseFolder(const QString& title, const QString& start) override {
    return ChooseFolderWith ? ChooseFolderWith(title, start) : Window().ChooseFolder(title, start);
  }
  QStringList ChooseFiles(const QString& title, const QString& start) override {
    return ChooseFilesWith ? ChooseFilesWith(title, start) : Window().ChooseFiles(title, start);
  }
  QStringList ChooseShortcutTasks(const QString& title, const QString& start) override {
    return ChooseShortcutTasksWith ? ChooseShortcutTasksWith(title, start) : Window().ChooseShortcutTasks(title, start);
  }
  // The indices of the answer are returned as they are; a script must keep them within items.
  std::optional<std::vector<int>> ChooseEntries(const QString& title, const QString& text,
                                                const QStringList& items) override {
    return ChooseEntriesWith ? ChooseEntriesWith(title, text, items) : Window().ChooseEntries(title, text, items);
  }
  QString ChooseTypeListFile(const QString& title, const QString& start, bool save) override {
    return ChooseTypeListFileWith ? ChooseTypeListFileWith(title, start, save)
                                  : Window().ChooseTypeListFile(title, start, save);
  }
  // Independent of ChooseFolderWith: a test that sets only that one still gets the window's dialog
  // for source folders.
  QString ChooseSourceDir(const QString& title, const QString& dir) override {
    return ChooseSourceDirWith ? ChooseSourceDirWith(title, dir) : Window().ChooseSourceDir(title, dir);
  }
  QString ChooseLogFile(const QString& title, const QString& dir) override {
    return ChooseLogFileWith ? ChooseLogFileWith(title, dir) : Window().ChooseLogFile(title, dir);
  }
  QString ChooseTimePlaceholder(QPoint pos) override {
    return ChooseTimePlaceholderWith ? ChooseTimePlaceholderWith(pos) : Window().ChooseTimePlaceholder(pos);
  }
  bool EditFtp(TFtpParams& ftpPar) override { return EditFtpWith ? EditFtpWith(ftpPar) : Window().EditFtp(ftpPar); }
  bool EditNameFilter(QPoint pos, TTextFilter& filter) override {
    return EditNameFilterWith ? EditNameFilterWith(pos, filter) : Window().EditNameFilter(pos, filter);
  }
  // The filter is the caller's own object on either path, so a script's changes reach the editor
  // without being copied back.
  bool PickSourceFiles(const QString& dir, TTextFilter& filter) override {
    return PickSourceFilesWith ? PickSourceFilesWith(dir, filter) : Window().PickSourceFiles(dir, filter);
  }
  bool EditMaskList(QPoint pos, QStringList& masks, QString& text) override {
    return EditMaskListWith ? EditMaskListWith(pos, masks, text) : Window().EditMaskList(pos, masks, text);
  }
  bool EditMask(QPoint pos, QString& mask) override {
    return EditMaskWith ? EditMaskWith(pos, mask) : Window().EditMask(pos, mask);
  }
  bool EditMail(TMailData& data, TMailMode& mode) override {
    return EditMailWith ? EditMailWith(data, mode) : Window().EditMail(data, mode);
  }
  bool EditPrograms(TExternalProg& pre, TExternalProg& post, int& cmdEnc) override {
    return EditProgramsWith ? EditProgramsWith(pre, post, cmdEnc) : Window().EditPrograms(pre, post, cmdEnc);
  }
  bool EditCompare(int& mode, int& delta, bool& ignoreDst, bool noSize) override {
    return EditCompareWith ? EditCompareWith(mode, delta, ignoreDst, noSize)
                           : Window().EditCompare(mode, delta, ignoreDst, noSize);
  }
  bool EditNoCompTypes(QStringList& types) override {
    return EditNoCompTypesWith ? EditNoCompTypesWith(types) : Window().EditNoCompTypes(types);
  }
  TModalResult RunWizard(TWizardTask& buTa, const TWizardServices& services) override {
    return RunWizardWith ? RunWizardWith(buTa, services) : Window().RunWizard(buTa, services);
  }
  void ShowPreview(const QString& title, const QString& base, const QString& hint, TPreviewOptions options,
                   const std::vector<TSelectionLine>& lines) override {
    // Both sides are void calls, which the conditional operator allows, so the statement is just a
    // short if and else.
    ShowPreviewWith ? ShowPreviewWith(title, base, hint, options, lines)
                    : Window().ShowPreview(title, base, hint, options, lines);
  }
  void ShowFolderFiles(const QString& dir) override {
    ShowFolderFilesWith ? ShowFolderFilesWith(dir) : Window().ShowFolderFiles(dir);
  }
  void ShowHint(QPoint pos, const QString& hint, bool transient) override {
    ShowHintWith ? ShowHintWith(pos, hint, transient) : Window().ShowHint(pos, hint, transient);
  }
  // With a function set, the address goes only to the test and nothing is opened.
  void OpenUrl(const QString& url) override { OpenUrlWith ? OpenUrlWith(url) : Window().OpenUrl(url); }

 private:
  // The single way to the real dialogs. It throws instead of using a null pointer, so a test that
  // meets a dialog it neither scripted nor bound stops with a message that says so.
  TEditorDialogs& Window() {
    if (!window_) throw std::logic_error("an unscripted editor dialog without a bound editor");
    return *window_;
  }
  // Null until Bind is called. A second Bind replaces the object, and later unscripted requests go
  // to the new editor.
  std::unique_ptr<TEditorWindowDialogs> window_;
};
