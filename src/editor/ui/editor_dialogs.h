#pragma once
// What the task editor window asks beside its session: the choosers of
// files, folders and entries, the option dialogs on the task's records, the
// new-task wizard, the previews, a control's hint and the browser. The window
// asks them all through TEditorDialogs; TEditorWindowDialogs opens the
// window's own. Interface thread only.
#include <QPoint>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "editor/preview_rows.h"
#include "engine/core/modal_result.h"
#include "task/mail_data.h"

class TBackupEditor;
class TTextFilter;
struct TExternalProg;
struct TFtpParams;
struct TSelectionLine;
struct TWizardServices;
struct TWizardTask;

class TEditorDialogs {
 public:
  virtual ~TEditorDialogs() = default;

  // The choosers, under Title and starting at Start (or Dir); empty (nullopt) when cancelled.
  virtual QString ChooseOpenFile(const QString& title, const QString& start) = 0;
  virtual QString ChooseSaveFile(const QString& title, const QString& start) = 0;
  virtual QString ChooseFolder(const QString& title, const QString& start) = 0;
  // The files of an add-files command.
  virtual QStringList ChooseFiles(const QString& title, const QString& start) = 0;
  // The task files of a shortcut for several tasks.
  virtual QStringList ChooseShortcutTasks(const QString& title, const QString& start) = 0;
  // The indexes of the Items taken.
  virtual std::optional<std::vector<int>> ChooseEntries(const QString& title, const QString& text,
                                                        const QStringList& items) = 0;
  // A type-list file to load or (Save) to write.
  virtual QString ChooseTypeListFile(const QString& title, const QString& start, bool save) = 0;
  // The folder (placeholders allowed) that replaces a source entry's.
  virtual QString ChooseSourceDir(const QString& title, const QString& dir) = 0;
  virtual QString ChooseLogFile(const QString& title, const QString& dir) = 0;
  // A date or time placeholder chosen at Pos.
  virtual QString ChooseTimePlaceholder(QPoint pos) = 0;

  // The option dialogs: true on OK with the record changed; else it stays.
  virtual bool EditFtp(TFtpParams& ftpPar) = 0;
  // The name filter of an entry, at Pos.
  virtual bool EditNameFilter(QPoint pos, TTextFilter& filter) = 0;
  // The files of a files-only entry, picked in Dir.
  virtual bool PickSourceFiles(const QString& dir, TTextFilter& filter) = 0;
  // The task's folder masks (Text: the one chosen), and one mask.
  virtual bool EditMaskList(QPoint pos, QStringList& masks, QString& text) = 0;
  virtual bool EditMask(QPoint pos, QString& mask) = 0;
  virtual bool EditMail(TMailData& data, TMailMode& mode) = 0;
  virtual bool EditPrograms(TExternalProg& pre, TExternalProg& post, int& cmdEnc) = 0;
  virtual bool EditCompare(int& mode, int& delta, bool& ignoreDst, bool noSize) = 0;
  // The file types not compressed.
  virtual bool EditNoCompTypes(QStringList& types) = 0;
  // The new-task wizard on BuTa: mrYes finished, mrNo "Configure task", else cancelled.
  virtual TModalResult RunWizard(TWizardTask& buTa, const TWizardServices& services) = 0;

  // A listing of the selection under Base, with the totals as Hint.
  virtual void ShowPreview(const QString& title, const QString& base, const QString& hint, TPreviewOptions options,
                           const std::vector<TSelectionLine>& lines) = 0;
  // The files of Dir.
  virtual void ShowFolderFiles(const QString& dir) = 0;
  // A control's hint at Pos; a Transient one has no icon and closes by itself.
  virtual void ShowHint(QPoint pos, const QString& hint, bool transient) = 0;
  // A web address in the desktop's browser.
  virtual void OpenUrl(const QString& url) = 0;
};

// The window's own dialogs, placed at and parented to Editor, which must
// outlive them.
class TEditorWindowDialogs final : public TEditorDialogs {
 public:
  explicit TEditorWindowDialogs(TBackupEditor& editor) : e_(editor) {}

  QString ChooseOpenFile(const QString& title, const QString& start) override;
  QString ChooseSaveFile(const QString& title, const QString& start) override;
  QString ChooseFolder(const QString& title, const QString& start) override;
  QStringList ChooseFiles(const QString& title, const QString& start) override;
  QStringList ChooseShortcutTasks(const QString& title, const QString& start) override;
  std::optional<std::vector<int>> ChooseEntries(const QString& title, const QString& text,
                                                const QStringList& items) override;
  QString ChooseTypeListFile(const QString& title, const QString& start, bool save) override;
  QString ChooseSourceDir(const QString& title, const QString& dir) override;
  QString ChooseLogFile(const QString& title, const QString& dir) override;
  QString ChooseTimePlaceholder(QPoint pos) override;
  bool EditFtp(TFtpParams& ftpPar) override;
  bool EditNameFilter(QPoint pos, TTextFilter& filter) override;
  bool PickSourceFiles(const QString& dir, TTextFilter& filter) override;
  bool EditMaskList(QPoint pos, QStringList& masks, QString& text) override;
  bool EditMask(QPoint pos, QString& mask) override;
  bool EditMail(TMailData& data, TMailMode& mode) override;
  bool EditPrograms(TExternalProg& pre, TExternalProg& post, int& cmdEnc) override;
  bool EditCompare(int& mode, int& delta, bool& ignoreDst, bool noSize) override;
  bool EditNoCompTypes(QStringList& types) override;
  TModalResult RunWizard(TWizardTask& buTa, const TWizardServices& services) override;
  void ShowPreview(const QString& title, const QString& base, const QString& hint, TPreviewOptions options,
                   const std::vector<TSelectionLine>& lines) override;
  void ShowFolderFiles(const QString& dir) override;
  void ShowHint(QPoint pos, const QString& hint, bool transient) override;
  void OpenUrl(const QString& url) override;

 private:
  QString ChooseTaskFile(const QString& title, const QString& start, bool save);
  TBackupEditor& e_;
};
