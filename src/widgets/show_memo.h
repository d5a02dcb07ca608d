#pragma once
// The text and log viewer: shows a file read-only, jumps between the
// sections and error lines of a log, searches, prints, deletes the file or a
// selected part, changes font and code page and saves the file as a zip
// archive. A TTextViewer holds the window that is shown beside others; a
// modal showing has a window of its own. Interface thread only.
#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <vector>

#include "foundation/text_view_data.h"
#include "foundation/window_placement.h"
#include "program/printer_settings.h"
#include "widgets/svg_icons.h"

class Prompter;
class QLabel;
class QPrinter;
class QPushButton;
class TKtButton;
class QStatusBar;
class QWidget;
class TListSelectDialog;
class TTextView;

enum TShowDlgType { stShow, stModal };

enum TShowDlgBtn { sbOpen, sbErase, sbPrint, sbSearch, sbSection, sbError, sbFont, sbCodepage, sbExport };
// Bit i for the member of value i.
using TShowDlgButtons = unsigned;
inline constexpr TShowDlgButtons ShowDlgButton(TShowDlgBtn b) { return 1u << unsigned(b); }

// Do not load the stored view settings when the viewer is created.
inline constexpr QPoint NoStoredViewPos{0, -1};

// The find dialog's state, shared by Search, F3 and the navigation buttons.
struct TFindOptions {
  QString Text;
  bool Down = false;
  bool MatchCase = false;
  bool WholeWord = false;
};

class TFindDialog;

// What tells a file apart from a changed or another one.
struct TFileStamp {
  uint64_t Device = 0, Inode = 0;
  int64_t Size = -1, MTimeNs = 0;
  bool operator==(const TFileStamp&) const = default;
};

class TShowTextDialog : public QDialog {
 public:
  explicit TShowTextDialog(QWidget* parent = nullptr);
  // Writes the view settings to the file they came from.
  ~TShowTextDialog() override;

  // Shows TextDatei (stModal: modally, returning when closed). While the
  // viewer is visible it only loads TextDatei. The first navigation pair
  // serves the sections (SrchText1 marks them), the second the errors.
  void Execute(const QString& title, const QString& textDatei, const QString& prevCap1, const QString& nextCap1,
               const QString& srchText1, const QString& prevCap2, const QString& nextCap2, const QString& srchText2,
               const QString& filter, QPoint aPos, int line, TShowDlgType dlgType, TShowDlgButtons buttons,
               int codePage);
  void Execute(const QString& title, const QString& textDatei, const QString& prevCap1, const QString& nextCap1,
               const QString& srchText1, const QString& prevCap2, const QString& nextCap2, const QString& srchText2,
               const QString& filter, QPoint aPos, int line, TShowDlgType dlgType, TShowDlgButtons buttons,
               const TPrinterSettings& prtSettings, int codePage);
  // Reads position, size, export folder and font from [View] of AIniName.
  void LoadViewSettings(const QString& aIniName);
  // Reloads the shown file when the viewer is visible.
  void ReloadText();

  // Questions and messages go to Prompter (not owned) instead of message
  // boxes; null restores the message boxes.
  void SetPrompter(Prompter* prompter) { prompter_ = prompter; }

  // Loads FileName (empty: the shown file again) and places the caret.
  void ShowText(const QString& fileName);
  // F3 (Reverse false) and Shift+F3.
  bool FindNext(bool reverse);
  // The navigation buttons.
  void PrevSection() { Navigate(sectText_, false, false, true); }
  void NextSection() { Navigate(sectText_, true, true, true); }
  void PrevError() { Navigate(errText_, false, false, false); }
  void NextError() { Navigate(errText_, true, true, false); }
  // The Delete button: the file without a selection, else the selected text
  // (the file is rewritten through the replace guard; on failure it stays).
  void DeleteClicked();
  // The zip archive that the Export button proposes.
  QString ProposedExportName() const;
  // Writes ZipName with the shown file as its one entry; false after an
  // error, which is shown.
  bool ExportTo(const QString& zipName);
  // Prints the whole text or the lines of the selection on Printer (null:
  // the selected printer), asking with the print dialog unless Silent.
  bool PrintText(bool silent, bool selectionOnly, QPrinter* printer = nullptr);

  TPrinterSettings PrinterSettings;
  const QString& TextName() const { return textName_; }
  int CodePage() const { return fCodePage_; }
  void SetCodePage(int codePage) { fCodePage_ = codePage; }
  const QString& ExportPath() const { return exportPath_; }
  const TFindOptions& FindOptions() const { return find_; }
  TFindOptions& FindOptions() { return find_; }
  TTextView* Memo() const { return memo_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool LoadText(const QString& fileName);
  void UpdateLineDisplay();
  void Navigate(const QString& text, bool next, bool scrollExtra, bool sections);
  void SelectPrinter();
  // At: where the message window goes; MainFormCenterPos for the default place.
  void ShowError(const QString& text, QPoint at = MainFormCenterPos);
  bool Confirm(const QString& text, bool besideViewer);
  void OpenClicked();
  void ExportClicked();
  void FontClicked();
  void CodePageClicked();
  void PrintClicked();
  void SearchClicked();
  TKtButton* AddButton(const char* name, int width, const QString& caption, const QString& hint);

  QWidget* pnTop_ = nullptr;
  TKtButton *openBtn_, *exportBtn_, *updateBtn_, *fontBtn_, *encBtn_, *printBtn_, *deleteBtn_, *searchBtn_,
      *prevSectBtn_, *nextSectBtn_, *prevErrBtn_, *nextErrBtn_, *endeBtn_;
  TTextView* memo_ = nullptr;
  QStatusBar* statusBar_ = nullptr;
  QLabel* linePanel_ = nullptr;
  QLabel* navPanel_ = nullptr;
  TListSelectDialog* listSelectDialog_ = nullptr;
  TFindDialog* findDialog_ = nullptr;
  Prompter* prompter_ = nullptr;

  QString textName_, fTitle_, fFilter_, sectText_, errText_, exportPath_, fIniName_;
  int lPos_ = 0;
  TShowDlgType fDlgType_ = stShow;
  int fCodePage_ = 0;
  std::vector<TCodePageEntry> codePageList_;
  bool posFromIni_ = false;
  int lWidth_ = 0;
  TFindOptions find_;
  TFileStamp loadedStamp_;  // the shown file when it was read
  TSVGIconItems imlGlyphs_{{"close", "doc-open", "printer", "doc-delete", "doc-view", "refresh", "goto-prev-sect",
                            "goto-next-sect", "goto-prev-error", "goto-next-error", "font", "codepage",
                            "doc-save-zip"}};
};

// One text viewer window, made on first use (with the stored view settings
// unless APos is NoStoredViewPos) and deleted after a modal showing and when
// this object goes. Whoever shows a file beside other windows owns one and
// hands it to those who show into it.
class TTextViewer {
 public:
  TTextViewer() = default;
  ~TTextViewer();
  TTextViewer(const TTextViewer&) = delete;
  TTextViewer& operator=(const TTextViewer&) = delete;

  // Shows TextDatei as TShowTextDialog::Execute does.
  void ShowEx(const QString& title, const QString& textDatei, const QString& prevCap1, const QString& nextCap1,
              const QString& srchText1, const QString& prevCap2, const QString& nextCap2, const QString& srchText2,
              const QString& filter, QPoint aPos, int line, TShowDlgType dlgType, TShowDlgButtons buttons,
              const TPrinterSettings& prtSettings, int codePage);
  // The same without navigation, at the first line or (AtEnd) the last.
  void Show(const QString& title, const QString& textDatei, QPoint aPos, TShowDlgType dlgType,
            TShowDlgButtons buttons, const TPrinterSettings& prtSettings, bool atEnd, int codePage);
  // The window; null while none is made.
  TShowTextDialog* Window() const { return window_; }
  // Closes the window when it is shown.
  void CloseShown();
  // A shown window reads its file again.
  void Reload();

 private:
  QPointer<TShowTextDialog> window_;
};

// Shows TextDatei modally in a viewer of its own.
void ShowTextFile(const QString& title, const QString& textDatei, QPoint aPos, TShowDlgButtons buttons,
                  const TPrinterSettings& prtSettings, bool atEnd, int codePage);
// Prints FileName without showing it on Printer, or when that is nullptr on
// the printer PrtSettings names (the default printer when that is unknown);
// nothing when the file does not exist or there is no printer. An open viewer
// is left alone. False when nothing was printed.
bool PrintTextFile(const QString& fileName, const TPrinterSettings& prtSettings, int codePage,
                   QPrinter* printer = nullptr);
