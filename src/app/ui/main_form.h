#pragma once
// The main window: a title bar with the main-menu button, "Keep running in
// background", the utilities button and the exit button; the four pages
// (backups, schedules, scheduler, tools) in "pcMain"; the status bar with
// program and version, user and printer. Created hidden; the start shows it.
// Its state, and what closing it does, is TMainState (src/app/main_state.h).
//
// Object names: "BuMainForm", "pnTitle", "laTitle", "sbMenu", "pmMain",
// "pmiQuit", "cbSysTray", "sbUtils", "pmUtils", "sbExit", "pcMain",
// "tsBackup", "tsAutoBackup", "tsScheduler", "tsTools", "StatusBar",
// "StatusPanel0" .. "StatusPanel2". Interface thread only.
#include <QString>
#include <QWidget>
#include <memory>

#include "app/main_state.h"
#include "program/form_position.h"
#include "widgets/svg_icons.h"

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QStackedWidget;
class QStatusBar;
class TKtSpeedButton;
class TWidgetFormHost;
class TZeigFortschritt;
struct TProgramIniStart;

class TBuMainForm : public QWidget, public TMainWindowHost {
 public:
  // State must outlive the window; the window becomes its host.
  explicit TBuMainForm(TMainState& state, QWidget* parent = nullptr);
  ~TBuMainForm() override;

  // The designed place and size and the smallest size, for reading FormPos.
  void SetDesignedPos(TProgramIniStart& start) const;
  // After the preferences are read: the status bar, "Keep running in
  // background" from the program INI, the exit button.
  void InitProgram();
  void ShowStatusBar();
  // The exit button's image, hint and caption, and the quit item's caption,
  // by "Keep running in background".
  void UpdateExitButton();

  // TMainWindowHost.
  bool WindowShown() const override { return isVisible(); }
  void ShowMainWindow() override;
  void HideMainWindow() override { hide(); }
  bool KeepRunning() const override;
  void StorePlace() override;
  void ShowTask(const QString& name) override;
  bool HasModalForm() const override;
  bool WindowOnTop() const override;
  void ShowProgress() override;
  void ResetPlaces() override;

  TMainState& State;
  // The progress window of the runs; may be nullptr.
  TZeigFortschritt* Progress = nullptr;
  // The designed client size.
  static constexpr int kDefWidth = 760, kDefHeight = 520;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildTitle();
  void BuildPages();

  TSVGIconItems images_;
  std::unique_ptr<TWidgetFormHost> host_;
  TKtSpeedButton* sbMenu = nullptr;
  TKtSpeedButton* sbUtils = nullptr;
  TKtSpeedButton* sbExit = nullptr;
  QMenu* pmMain = nullptr;
  QMenu* pmUtils = nullptr;
  QAction* pmiQuit = nullptr;
  QCheckBox* cbSysTray = nullptr;
  QLabel* laTitle = nullptr;
  QStackedWidget* pcMain = nullptr;
  QStatusBar* StatusBar = nullptr;
  QLabel* StatusPanel[3] = {};
};
