#pragma once
// "Select FTP subdirectory": browses the folders of an FTP server from a start
// folder (made when missing) through the engine's client, which is connected
// for the whole dialog. Controls: "edRoot", "tvDirs", "edSelected", "btnUp",
// "OKBtn", "CancelBtn". Network calls run on the interface thread, each
// bounded by the client's time-outs. Interface thread only.
#include <QByteArray>
#include <QString>
#include <memory>

#include "editor/ftp_rules.h"
#include "widgets/common_dialog.h"

class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;
class TExtFtp;
class TStatusWindow;

class TFtpDirDialog : public TCommonDialog {
 public:
  explicit TFtpDirDialog(QWidget* parent = nullptr);
  ~TFtpDirDialog() override;

  // True when a folder was chosen (then in SubDir). Without a password one is
  // asked for; a failed connection says so and gives false. LogName: the
  // protocol log, none when empty.
  bool Execute(const QString& host, const QString& username, const QString& directory, const QByteArray& password,
               int port, const TCertInfos& certInfos, int secureMode, const QString& logName, bool passive, bool utf8,
               bool useIPv6, QString& subDir);

 private:
  void FillTree(TStatusWindow& status);
  void ExpandNode(QTreeWidgetItem* item);
  QString NodePath(const QTreeWidgetItem* item) const;
  void OneDirUp();

  QLineEdit* edRoot;
  QTreeWidget* tvDirs;
  QLineEdit* edSelected;
  std::unique_ptr<TExtFtp> ftp_;
  QString host_;
  int port_ = 21;
  int secureMode_ = 0;
  bool useIPv6_ = false;
  QString root_;
  bool filling_ = false;
};

bool SelectFtpDir(const QString& host, const QString& username, const QString& directory, const QByteArray& password,
                  int port, const TCertInfos& certInfos, int secureMode, const QString& logName, bool passive, bool utf8,
                  bool useIPv6, QString& subDir);
