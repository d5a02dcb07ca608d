/*
 * Lets the user pick a folder on an FTP server from a tree that is filled one level at a time,
 * over one connection that stays open while the window runs. Execute connects, enters the start
 * folder and keeps the folder the client then reports in root_. FillTree builds the tree from
 * root_, and ExpandNode lists a folder when it is first opened. NodePath turns a tree item back
 * into a server path, so root_ and the tree must change together, as they do in OneDirUp.
 */
#include "editor/ui/ftp_dir_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "engine/net/ftp_client.h"
#include "engine/net/ftp_file_list.h"
#include "foundation/format.h"
#include "foundation/translation.h"
#include "widgets/form_placement.h"
#include "widgets/kt_buttons.h"
#include "widgets/password_dialog.h"
#include "widgets/show_message_dlg.h"
#include "widgets/status_window.h"
#include "widgets/translate_component.h"

namespace {

constexpr int kTransferTimeout = 60000;  // ms
// Marks the child that lets a node be expanded before it was listed.
constexpr int kPlaceholderRole = Qt::UserRole + 1;

// A tree item without children shows no expander, so each folder gets this dummy child until it is
// listed. It is known by its role, not by its text, so no real folder name can be mistaken for it.
void AddPlaceholder(QTreeWidgetItem* item) {
  auto* child = new QTreeWidgetItem(item);
  child->setData(0, kPlaceholderRole, true);
}

}  // namespace

TFtpDirDialog::TFtpDirDialog(QWidget* parent) : TCommonDialog(parent, {"ok", "cancel", "folder-up"}) {
  setObjectName(QStringLiteral("FtpDirDialog"));
  setWindowTitle(DN_("Select FTP subdirectory"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(DN_("Root directory on FTP server"), this));
  auto* rootRow = new QHBoxLayout;
  edRoot = new QLineEdit(this);
  edRoot->setObjectName(QStringLiteral("edRoot"));
  edRoot->setReadOnly(true);
  rootRow->addWidget(edRoot, 1);
  TKtButton* up = AddButton(QStringLiteral("btnUp"), QString(), QStringLiteral("folder-up"), mrNone);
  up->setToolTip(DN_("One directory up"));
  rootRow->addWidget(up);
  layout->addLayout(rootRow);
  tvDirs = new QTreeWidget(this);
  tvDirs->setObjectName(QStringLiteral("tvDirs"));
  tvDirs->setHeaderHidden(true);
  tvDirs->setMinimumSize(360, 280);
  layout->addWidget(tvDirs, 1);
  layout->addWidget(new QLabel(DN_("Selected subdirectory:"), this));
  edSelected = new QLineEdit(this);
  edSelected->setObjectName(QStringLiteral("edSelected"));
  edSelected->setReadOnly(true);
  layout->addWidget(edSelected);
  layout->addLayout(AddOkCancelRow());

  connect(tvDirs, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { ExpandNode(item); });
  connect(tvDirs, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
    item->setIcon(0, style()->standardIcon(QStyle::SP_DirClosedIcon));
  });
  // The item is null when the tree loses its current item, for example on clear. While filling_ is
  // set the field is left alone, as FillTree sets the text itself at the end.
  connect(tvDirs, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (item && !filling_) edSelected->setText(NodePath(item));
  });
  connect(up, &QPushButton::clicked, this, [this] { OneDirUp(); });
  FinishCreate();
}

// Execute leaves ftp_ in place when the password prompt is cancelled; its other returns have
// already released the client.
TFtpDirDialog::~TFtpDirDialog() {
  if (ftp_) ftp_->Disconnect();
}

bool TFtpDirDialog::Execute(const QString& host, const QString& username, const QString& directory,
                            const QByteArray& password, int port, const TCertInfos& certInfos, int secureMode,
                            const QString& logName, bool passive, bool utf8, bool useIPv6, QString& subDir) {
  ftp_ = std::make_unique<TExtFtp>(certInfos.CertDir, certInfos.RootCertFile, certInfos.CertFile, certInfos.KeyFile,
                                   certInfos.Password);
  TFtpParams par;
  par.Host = host;
  par.Port = port;
  par.Username = username;
  par.SecureMode = secureMode;
  par.Passive = passive;
  par.ForceUtf8 = utf8;
  par.UseIPv6 = useIPv6;
  par.UseHost = false;
  // An empty log name switches the protocol log off.
  par.WriteLog = !logName.isEmpty();
  ftp_->SetParams(par);
  ftp_->SetLogname(logName);
  ftp_->TransferTimeout = kTransferTimeout;
  host_ = host;
  port_ = port;
  secureMode_ = secureMode;
  useIPv6_ = useIPv6;

  const QString failed = DialogsText("Connection to FTP server failed");
  QString pwd = QString::fromUtf8(password);
  // The prompt appears only when no password was passed in. Cancelling it ends with the same
  // message as a failed connection.
  if (pwd.isEmpty() &&
      !PasswordEnteredAt(MainFormCenterPos, DialogsText("FTP connection"),
                         TryFormat(DialogsText("Connection to FTP server: %s:%u\nfor user: %s\nrequires a password!"),
                                   {host, unsigned(port), username}),
                         pwd)) {
    ErrorDialog(failed);
    return false;
  }
  ftp_->Password = pwd;
  edRoot->setText(FtpRootText(host, port, secureMode, useIPv6, directory));

  TStatusWindow status(this);
  status.ShowStatusAt(MainFormCenterPos, windowTitle(), DialogsText("Trying to connect to FTP server") + QStringLiteral(": ") + host,
                      false, 0);
  // The connection blocks this thread, so the status window gets its chance to paint before it
  // starts.
  QCoreApplication::processEvents();
  // The folder is entered only after a successful connection. Either failure closes the status
  // window first, so that it does not stand beside the error message.
  if (!ftp_->DoConnect(1, false) || !ftp_->SetRemoteDir(directory)) {
    status.Close();
    ftp_->Disconnect();
    ftp_.reset();
    ErrorDialog(failed);
    return false;
  }
  // The client's own answer is used instead of the directory argument, so that NodePath builds on
  // the folder the session is really in. An empty answer counts as the top folder.
  root_ = ftp_->GetCurrentDir();
  if (root_.isEmpty()) root_ = QStringLiteral("/");
  FillTree(status);
  status.Close();
  adjustSize();
  PlaceAt(MainFormCenterPos);
  // FillTree has already put the root into edSelected, so OK without a click in the tree chooses
  // the root. On Cancel subDir keeps its value.
  const bool chosen = RunModal() == mrOk && !edSelected->text().isEmpty();
  if (chosen) subDir = edSelected->text();
  ftp_->Disconnect();
  ftp_.reset();
  return chosen;
}

// Replaces the whole tree by a root item for root_ and opens it. The first level is listed through
// the itemExpanded signal, not by a direct call.
void TFtpDirDialog::FillTree(TStatusWindow& status) {
  status.SetStatus(DialogsText("Searching for directories"));
  QCoreApplication::processEvents();
  filling_ = true;
  tvDirs->clear();
  auto* rootItem = new QTreeWidgetItem(tvDirs, {root_});
  rootItem->setIcon(0, style()->standardIcon(QStyle::SP_DirClosedIcon));
  // Must come before setExpanded, because ExpandNode asks the server only for an item that holds
  // the placeholder.
  AddPlaceholder(rootItem);
  filling_ = false;
  rootItem->setExpanded(true);
  tvDirs->setCurrentItem(rootItem);
  edSelected->setText(root_);
}

// Lists the folder on its first expansion and later only changes the icon. If the listing fails or
// finds nothing, no placeholder comes back, so the folder stays empty until FillTree builds the
// tree anew.
void TFtpDirDialog::ExpandNode(QTreeWidgetItem* item) {
  if (!ftp_) return;
  const bool unlisted = item->childCount() == 1 && item->child(0)->data(0, kPlaceholderRole).toBool();
  if (unlisted) {
    // takeChildren hands the items over to the caller, so they have to be deleted here.
    qDeleteAll(item->takeChildren());
    const QString previous = ftp_->GetCurrentDir();
    TDirectoryList dirs;
    if (ftp_->ChangeToDir(NodePath(item)) && ftp_->GetDirList(dirs)) {
      for (int i = 0; i < dirs.Count(); ++i) {
        auto* child = new QTreeWidgetItem(item, {dirs.Strings(i)});
        child->setIcon(0, style()->standardIcon(QStyle::SP_DirClosedIcon));
        AddPlaceholder(child);
      }
    }
    // Listing needs a change of folder on the server. The old one is restored after success and
    // failure alike, so that opening nodes does not move the session.
    ftp_->ChangeToDir(previous);
    // Sorts the complete tree, not just the new children; the item pointers stay valid.
    tvDirs->sortItems(0, Qt::AscendingOrder);
  }
  item->setIcon(0, style()->standardIcon(item->childCount() > 0 ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon));
}

// Climbs to the root item and leaves out its text, since root_ already stands for it. With root_
// "/pub" and the item "b" below "a", the names are "a", "b"; for the root item the list is empty.
QString TFtpDirDialog::NodePath(const QTreeWidgetItem* item) const {
  QStringList names;
  for (; item && item->parent(); item = item->parent()) names.prepend(item->text(0));
  return FtpNodePath(root_, names);
}

void TFtpDirDialog::OneDirUp() {
  if (!ftp_) return;
  const QString parent = FtpParentDir(root_);
  // root_ changes only after the server has accepted the parent folder; on a refusal the tree and
  // both fields stay as they are.
  if (!ftp_->ChangeToDir(parent)) return;
  root_ = parent;
  TStatusWindow status(this);
  status.ShowStatusAt(MainFormCenterPos, windowTitle(), DialogsText("Searching for directories"), false, 0);
  FillTree(status);
  status.Close();
  edRoot->setText(FtpRootText(host_, port_, secureMode_, useIPv6_, root_));
}

bool SelectFtpDir(const QString& host, const QString& username, const QString& directory, const QByteArray& password,
                  int port, const TCertInfos& certInfos, int secureMode, const QString& logName, bool passive, bool utf8,
                  bool useIPv6, QString& subDir) {
  TFtpDirDialog dialog(QApplication::activeWindow());
  return dialog.Execute(host, username, directory, password, port, certInfos, secureMode, logName, passive, utf8,
                        useIPv6, subDir);
}
