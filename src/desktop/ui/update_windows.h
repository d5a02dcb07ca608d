#pragma once
// The windows of the update check: the download window with its progress
// bar and Cancel, and the update check's views over the status window, the
// update dialog, the save dialog and the message windows. Controls of the
// download window "DownloadForm": "edURL", "edFilename", "pbDownload",
// "btnCancel". Interface thread only.
#include <QDialog>
#include <QString>
#include <functional>

#include "desktop/update_flow.h"
#include "widgets/status_window.h"

class QLineEdit;
class QProgressBar;
class TKtButton;
class TUpdateDownload;

class TDownload : public QDialog {
 public:
  explicit TDownload(QWidget* parent = nullptr);
  // Shown (not modal) until the download ended; true when the file was
  // downloaded and, when asked, verified. Cancel and closing the window
  // stop it and leave no file.
  bool Execute(const QString& title, const QString& url, const QString& fileName, const THttpProxyParams& proxy,
               const THttpSSLParams& ssl, int checkHash, QString& errorMsg);

 protected:
  void reject() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLineEdit* edURL;
  QLineEdit* edFilename;
  QProgressBar* pbDownload;
  TKtButton* btnCancel;
  TUpdateDownload* download_ = nullptr;
};

class TWindowUpdateViews : public TUpdateViews {
 public:
  // Progress: the run's progress window (may be nullptr), outliving this object.
  explicit TWindowUpdateViews(QWidget* progress) : progress_(progress) {}
  void ShowStatus() override;
  bool StatusCancelled() const override { return status_.Stopped(); }
  void CloseStatus() override { status_.hide(); }
  bool StatusOrProgressVisible() const override;
  TModalResult OfferUpdate(const QString& version, bool showNeg, bool autoClose, bool& cleanDownload,
                           int& checkHash) override;
  QString ChooseDownloadFile(const QString& dir, const QString& name) override;
  bool Download(const QString& title, const QString& url, const QString& fileName, int checkHash,
                const THttpProxyParams& proxy, const THttpSSLParams& ssl, QString& error) override;
  void ShowInfo(const QString& text) override;
  void ShowError(const QString& text) override;
  bool Confirm(const QString& text) override;
  void OpenLocation(const QString& urlOrDir) override;

  // Replace the save dialog and the file manager (tests).
  std::function<QString(const QString& dir, const QString& name)> ChooseFile;
  std::function<void(const QString&)> Open;

 private:
  QWidget* progress_;
  TStatusWindow status_;
};
