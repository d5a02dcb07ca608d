// The user's utility programs in the utility menu, and their editor.
#include <QMenu>

#include "desktop/ui/app_list_dialog.h"
#include "desktop/ui/main_form.h"
#include "foundation/translation.h"
#include "program/program_folders.h"
#include "program/program_ini.h"
#include "widgets/form_placement.h"
#include "widgets/kt_buttons.h"

void TBuMainForm::BindAppList() {
  if (!State.Ini()) return;
  TAppList& list = State.Ini()->AppList;
  auto menu = std::make_unique<TQMenuAppMenu>(pmUtils, list);
  list.SetMenu(menu.get());  // takes the items off the menu bound before
  appMenu_ = std::move(menu);
  list.OnAppMenuClick = [this](const QString& app) { StartUtility(app, {}); };
}

void TBuMainForm::pmiUtilitiesClick() {
  if (!State.Ini()) return;
  QString appData, documents, programs;
  GetProgramFolders(appData, documents, programs);
  if (EditAppList(ScreenBottomRight(sbUtils), Tr("Edit list of utility programs"), programs, State.Ini()->AppList))
    State.Ini()->AppList.UpdateMenu();
}
