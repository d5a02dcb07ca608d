/*
 * Runs one update download inside a nested event loop and gives the update check its status,
 * question, save and message windows. A download window is built on the stack for each download;
 * its call returns only when the transfer has ended, while events keep being handled. During that
 * time the window holds a pointer to the running transfer, which is how a cancel reaches it. Two
 * optional callbacks take the place of the save dialog and of the desktop's opener when they are
 * set.
 */
#include "desktop/ui/update_windows.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

#include "desktop/update_download.h"
#include "desktop/ui/small_dialogs.h"
#include "foundation/translation.h"
#include "widgets/form_placement.h"
#include "widgets/kt_buttons.h"
#include "widgets/show_message_dlg.h"
#include "widgets/translate_component.h"

TDownload::TDownload(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DownloadForm"));
  setWindowTitle(DN_("Download file"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  edURL = new QLineEdit(this);
  edURL->setObjectName(QStringLiteral("edURL"));
  edURL->setReadOnly(true);
  edFilename = new QLineEdit(this);
  edFilename->setObjectName(QStringLiteral("edFilename"));
  edFilename->setReadOnly(true);
  form->addRow(new QLabel(DN_("Download from URL:"), this), edURL);
  form->addRow(new QLabel(DN_("Save as:"), this), edFilename);
  layout->addLayout(form);
  pbDownload = new QProgressBar(this);
  pbDownload->setObjectName(QStringLiteral("pbDownload"));
  pbDownload->setRange(0, 100);
  layout->addWidget(pbDownload);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  btnCancel = new TKtButton(this);
  btnCancel->setText(DN_("Cancel"));
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  row->addWidget(btnCancel);
  layout->addLayout(row);
  connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
  resize(520, 150);
  TranslateComponent(this, QString::fromLatin1(kDialogsTextDomain));
}

bool TDownload::Execute(const QString& title, const QString& url, const QString& fileName,
                        const THttpProxyParams& proxy, const THttpSSLParams& ssl, int checkHash, QString& errorMsg) {
  setWindowTitle(title);
  edURL->setText(url);
  edFilename->setText(fileName);
  errorMsg.clear();
  pbDownload->setValue(0);
  TUpdateDownload download(proxy, ssl);
  download_ = &download;
  QEventLoop loop;
  // An unknown size (total 0 or less) leaves the bar where it is and avoids a division by zero.
  // The division is done in double, since integers would give 0 until the end: 1 of 8 bytes is
  // 12.5, shown as 13.
  download.OnProgress = [this](int64_t received, int64_t total) {
    if (total > 0) pbDownload->setValue(int(std::lround(double(received) / double(total) * 100)));
  };
  download.Done = [&loop] { loop.quit(); };
  PlaceForm(this, MainFormCenterPos);
  show();
  raise();
  activateWindow();
  download.Start(url, fileName, checkHash);
  // The transfer can already be over when Start returns. Its quit would then have come before exec
  // and been lost, and the loop would wait for an end that never comes.
  if (download.Running()) loop.exec();
  // Cleared before the local transfer object goes out of scope, so that a later reject finds no
  // dangling pointer.
  download_ = nullptr;
  if (download.Succeeded()) pbDownload->setValue(100);
  hide();
  errorMsg = download.ErrorMsg();
  return download.Succeeded();
}

// Cancel, Escape and the window's close button all arrive here through QDialog. The base reject is
// not called, so the window stays up until the transfer ends and Execute hides it; with no
// transfer running, nothing happens.
void TDownload::reject() {
  if (download_) download_->Cancel();
}

void TDownload::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F11 && ShowFocusedControlHint(this)) return;
  QDialog::keyPressEvent(event);
}

void TWindowUpdateViews::ShowStatus() {
  status_.ShowStatusAt(MainFormCenterPos, Tr("Software update"), Tr("Searching for program update"), true, 10);
}

bool TWindowUpdateViews::StatusOrProgressVisible() const {
  return status_.isVisible() || (progress_ && progress_->isVisible());
}

TModalResult TWindowUpdateViews::OfferUpdate(const QString& version, bool showNeg, bool autoClose,
                                             bool& cleanDownload, int& checkHash) {
  return ShowUpdateDialog(version, showNeg, autoClose, cleanDownload, checkHash);
}

// Dir and name are joined as they stand, so dir must end with a separator: "/tmp/" and "a.zip"
// give "/tmp/a.zip". A dismissed dialog returns an empty string.
QString TWindowUpdateViews::ChooseDownloadFile(const QString& dir, const QString& name) {
  if (ChooseFile) return ChooseFile(dir, name);
  return QFileDialog::getSaveFileName(QApplication::activeWindow(), Tr("Save as"), dir + name,
                                      Tr("all") + QStringLiteral(" (*)"));
}

bool TWindowUpdateViews::Download(const QString& title, const QString& url, const QString& fileName, int checkHash,
                                  const THttpProxyParams& proxy, const THttpSSLParams& ssl, QString& error) {
  TDownload window(QApplication::activeWindow());
  return window.Execute(title, url, fileName, proxy, ssl, checkHash, error);
}

void TWindowUpdateViews::ShowInfo(const QString& text) { InfoDialog(text); }
void TWindowUpdateViews::ShowError(const QString& text) { ErrorDialog(text); }
bool TWindowUpdateViews::Confirm(const QString& text) { return ConfirmDialog(text); }

void TWindowUpdateViews::OpenLocation(const QString& urlOrDir) {
  if (Open) return Open(urlOrDir);
  // A leading slash marks a local path. Parsed as a URL it would have no scheme, and a "#" in a
  // folder name would start a fragment.
  const QUrl url = urlOrDir.startsWith(u'/') ? QUrl::fromLocalFile(urlOrDir) : QUrl(urlOrDir);
  if (!QDesktopServices::openUrl(url)) ErrorDialog(Tr("Cannot open \"%1\"").arg(urlOrDir));
}
