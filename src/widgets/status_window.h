#pragma once
// The small status window of short actions (a mail test, a folder listing, a
// run that prepares): a caption, a status line, an information line, a bar
// (plain, or running while the length of the work is unknown) and on request
// a Cancel button that only sets Stopped; the caller goes on working and
// polls it. Not modal. Controls: "StatusLabel", "ProgLabel", "pbStatus",
// "btnCancel". Interface thread only: the caller pumps events so that the
// window repaints and Cancel reaches Stopped.
#include <QDialog>
#include <QPoint>
#include <QString>

#include "foundation/window_placement.h"
#include "task/status_view.h"
#include "widgets/svg_icons.h"

class QLabel;
class TKtButton;
class TNewProgressBar;

class TStatusWindow : public QDialog, public StatusView {
 public:
  explicit TStatusWindow(QWidget* parent = nullptr);
  ~TStatusWindow() override;

  // Shows the window, or updates it when it is visible: AllowBreak shows the
  // Cancel button; an empty Titel keeps the caption of a visible window. Only
  // a first showing sets up the bar (Interval > 0 running with that step in
  // ms, < 0 plain at 0, 0 hidden) and places the window at Pos (see PlaceForm).
  void ShowStatusAt(QPoint pos, const QString& titel, const QString& stat, bool allowBreak, int interval);

  // StatusView, placed over the main window.
  void ShowStatus(const QString& title, const QString& status, bool allowBreak, int interval) override {
    ShowStatusAt(MainFormCenterPos, title, status, allowBreak, interval);
  }
  // The lines are shortened to the bar's width with "..." in place of leading folders.
  void SetStatus(const QString& text) override;
  void SetInfo(const QString& text) override;
  void SetProgress(int percent) override;
  bool Stopped() const override { return FStopped; }
  void Close() override { hide(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void reject() override;  // Escape: as Cancel

 private:
  void CenterButton();

  QLabel* StatusLabel;
  QLabel* ProgLabel;
  TNewProgressBar* pbStatus;
  TKtButton* btnCancel;
  TSVGIconItems imlGlyphs;
  bool FStopped = false;
};
