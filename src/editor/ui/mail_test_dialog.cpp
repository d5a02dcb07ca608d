/*
 * Shows the outcome of a test mail, with buttons to view or delete the SMTP log it left.
 * ShowMailTestLog keeps one dialog and reuses it; Execute fills it anew on each call and blocks
 * until it is closed. The log's path in logFile_ is shared by the handlers, and the file on disk
 * decides which buttons are enabled.
 */
#include "editor/ui/mail_test_dialog.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "foundation/format.h"
#include "foundation/translation.h"
#include "foundation/long_path.h"
#include "platform/posix_file.h"
#include "program/vk_settings.h"
#include "widgets/form_placement.h"
#include "widgets/kt_buttons.h"
#include "widgets/show_memo.h"
#include "widgets/show_message_dlg.h"

namespace {

// The dialog belongs to the window that was active when it was created and is destroyed with it.
// QPointer then becomes null, so the next call creates a new dialog instead of using a dangling
// pointer.
QPointer<TMailTestDialog> g_mailTest;

// The names returned must be among those given to imlIcons in the constructor.
const char* IconName(TMsgDlgType type) {
  switch (type) {
    case mtWarning: return "warning";
    case mtError: return "error";
    case mtConfirmation: return "query-green";
    default: return "info-blue";
  }
}

constexpr int kTextGap = 10;

}  // namespace

TMailTestDialog::TMailTestDialog(QWidget* parent)
    : TCommonDialog(parent, {"ok", "doc-view", "doc-delete"}),
      imlIcons({"warning", "error", "info-blue", "query-green"}) {
  setObjectName(QStringLiteral("MailTestDialog"));
  setWindowTitle(N_("Mail delivery status"));
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->setSpacing(kTextGap);
  imgIcon = new QLabel(this);
  imgIcon->setObjectName(QStringLiteral("imgIcon"));
  top->addWidget(imgIcon, 0, Qt::AlignTop);
  lbText = new QLabel(this);
  lbText->setObjectName(QStringLiteral("lbText"));
  lbText->setTextInteractionFlags(Qt::TextSelectableByMouse);
  top->addWidget(lbText, 1);
  layout->addLayout(top);
  auto* gbLog = new QGroupBox(N_("SMTP communication log"), this);
  gbLog->setObjectName(QStringLiteral("gbLog"));
  auto* logRow = new QHBoxLayout(gbLog);
  btnShow = AddButton(QStringLiteral("btnShow"), N_("Show"), QStringLiteral("doc-view"), mrNone);
  btnDelete = AddButton(QStringLiteral("btnDelete"), N_("Delete"), QStringLiteral("doc-delete"), mrNone);
  logRow->addWidget(btnShow);
  logRow->addWidget(btnDelete);
  logRow->addStretch(1);
  layout->addWidget(gbLog);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  TKtButton* ok = AddButton(QStringLiteral("OKBtn"), N_("OK"), QStringLiteral("ok"), mrOk);
  ok->setDefault(true);
  row->addWidget(ok);
  layout->addLayout(row);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(btnShow, &QPushButton::clicked, this, [this] { ShowClick(); });
  connect(btnDelete, &QPushButton::clicked, this, [this] { DeleteClick(); });
  FinishCreate(QString(), QString::fromLatin1(kDefaultTextDomain));
  LoadSvgIconsFromGroup(QStringLiteral("dialogs"), {&imlIcons});
}

// The dialog is reused, so everything set by an earlier call is set again here. mtCustom shows the
// text without an icon.
void TMailTestDialog::Execute(const QString& aText, const QString& aLogFile, TMsgDlgType dlgType) {
  logFile_ = aLogFile;
  imgIcon->setVisible(dlgType != mtCustom);
  if (dlgType != mtCustom) imgIcon->setPixmap(imlIcons.Icon(QString::fromLatin1(IconName(dlgType))).pixmap(32, 32));
  lbText->setText(QString(aText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  // A tenth more than the text's width, so that no line breaks.
  lbText->setMinimumWidth(MaxLineWidthOf(aText, lbText->font()) * 11 / 10);
  UpdateButtons();
  adjustSize();
  PlaceAt(MainFormCenterPos);
  RunModal();
}

void TMailTestDialog::UpdateButtons() {
  const bool exists = !logFile_.isEmpty() && FileExistsXL(logFile_);
  btnShow->setEnabled(exists);
  btnDelete->setEnabled(exists);
}

void TMailTestDialog::ShowClick() {
  // The file may have disappeared since the buttons were last updated.
  if (!FileExistsXL(logFile_)) return;
  ShowTextFile(Tr("SMTP communication log"), logFile_, MainFormCenterPos, 0, VkSettings.PrinterSettings, true, 0);
}

void TMailTestDialog::DeleteClick() {
  if (!FileExistsXL(logFile_)) return;
  if (!ConfirmDialogAt(ScreenBottomLeft(btnDelete), Format(Tr("Delete log file \"%s\"?"), {logFile_}))) return;
  DeleteFilePath(logFile_);
  // Looks at the disk again, so both buttons stay enabled if the file could not be deleted.
  UpdateButtons();
}

void ShowMailTestLog(const QString& aCaption, const QString& aLogFile, TMsgDlgType dlgType) {
  if (!g_mailTest) g_mailTest = new TMailTestDialog(QApplication::activeWindow());
  g_mailTest->Execute(aCaption, aLogFile, dlgType);
}
