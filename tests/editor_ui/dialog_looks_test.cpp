// The task editor's dialogs in the light, the dark and the German look: each
// fits a screen 768 pixels high, and German leaves no text in English.
#include <gtest/gtest.h>

#include <QDialog>
#include <functional>
#include <memory>

#include "editor/ui/account_dialog.h"
#include "editor/ui/check_list_dialog.h"
#include "editor/ui/compare_dialog.h"
#include "editor/ui/confirm_remove_dialog.h"
#include "editor/ui/crypt_pwd_dialog.h"
#include "editor/ui/desktop_icon_dialog.h"
#include "editor/ui/filter_dialog.h"
#include "editor/ui/ftp_dialog.h"
#include "editor/ui/ftp_dir_dialog.h"
#include "editor/ui/ftp_proxy_dialog.h"
#include "editor/ui/log_dialog.h"
#include "editor/ui/mail_dialog.h"
#include "editor/ui/mail_test_dialog.h"
#include "editor/ui/programs_dialog.h"
#include "editor/ui/rest_bak_dialog.h"
#include "editor/ui/string_list_dialog.h"
#include "editor/ui/suffix_dialog.h"
#include "editor/ui/sync_suffix_dialog.h"
#include "editor/ui/time_slot_dialog.h"
#include "widgets/widget_test_support.h"

namespace {

// Gives a factory instead of a finished dialog, so the table can be filled once while each dialog
// is built later, under the look being tested.
template <typename T>
std::function<std::unique_ptr<QDialog>()> Make() {
  return [] { return std::make_unique<T>(); };
}

// Builds every dialog of the table anew for each look and measures it. A dialog is covered only if
// it has a row here, so a new one must be added by hand.
TEST(EditorDialogLooks, EachDialogFitsASmallScreenInEachLook) {
  EnsureWidgetApplication();
  const std::pair<const char*, std::function<std::unique_ptr<QDialog>()>> dialogs[] = {
      {"account", Make<TAccountDialog>()},        {"time_compare", Make<TTimeCompareDialog>()},
      {"crypt_pwd", Make<TCryptPwdDialog>()},     {"filter", Make<TFilterDialog>()},
      {"ftp", Make<TFtpDialog>()},                {"ftp_dir", Make<TFtpDirDialog>()},
      {"ftp_proxy", Make<TFtpProxyDialog>()},     {"log", Make<TLogDialog>()},
      {"mail", Make<TMailDialog>()},              {"mail_test", Make<TMailTestDialog>()},
      {"rest_bak", Make<TRestBakDialog>()},       {"string_list", Make<TShowStringListDialog>()},
      {"suffix", Make<TSuffixDialog>()},          {"sync_suffix", Make<TSyncSuffixDialog>()},
      {"time_slot", Make<TTimeSlotDialog>()},
      {"programs", Make<TAddProgramsDialog>()},
      {"confirm_remove", Make<TConfirmDelDirDialog>()},
      {"check_list", Make<TSelectListItemsDialog>()},
      {"desktop_icon", Make<TDesktopIconDialog>()},
  };
  for (const TLook look : kLooks) {
    // Has to be in force before make() runs, so that the dialog is constructed under this look.
    // The scope ends with each round of the loop, after the dialogs made in it are gone.
    TLookScope scope(look);
    for (const auto& [name, make] : dialogs) {
      SCOPED_TRACE(name + (u' ' + scope.Name()).toStdString());
      const std::unique_ptr<QDialog> dialog = make();
      // The preferred height is enough for the check, so the dialogs need not be shown.
      EXPECT_LE(dialog->sizeHint().height(), kSmallScreenClientHeight);
      // In the other looks English text is expected, so only the German one is searched for
      // leftovers.
      if (look == TLook::German) {
        EXPECT_EQ(UntranslatedTexts(dialog.get()), QStringList());
      }
    }
  }
}

}  // namespace
