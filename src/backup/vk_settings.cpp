/*
 * Supplies the program-wide preferences record with its factory values. It is built while the
 * program's globals are constructed, so it is usable before stored preferences are applied.
 */
#include "backup/vk_settings.h"

const QString kDefaultNoCompress = QStringLiteral(
    "7z,ace,arc,arj,bz2,cab,docx,epub,gif,gz,gze,jpeg,jpg,lha,lzh,mp3,mp4,mpg,odg,odp,ods,odt,otp,ots,ott,pdf,png,"
    "pptx,rar,webm,webp,xlsm,xlsx,xpi,zip,zipx");

QString DefaultDriveId() { return QStringLiteral("Drv?"); }

void InitDefaultSettings(TVkSettings& s) {
  // Clears leftovers first: fields not set below return to their struct defaults, such as
  // MaxWaitTime 2 and empty directories.
  s = TVkSettings();
  s.CopySettings.NoCompress = kDefaultNoCompress;
  s.CopySettings.CompMode = 1;
  s.CopySettings.BufferSize = 4194304;
  s.CopySettings.FTPBufferSize = 262144;
  s.SecCopySettings.BakPrefix = QStringLiteral("~");
  s.SecCopySettings.SyncPrefix = QStringLiteral("_");
  s.SecCopySettings.BakSuffix = QStringLiteral("bak");
  s.SecCopySettings.SyncSuffix = QStringLiteral("sync");
  s.LogSettings.LogMode = 0x39;
  s.LogSettings.LogSize = 1000;
  s.LogSettings.MailLogPrefix = QStringLiteral("VK");
  s.OtherSettings.DefDriveId = DefaultDriveId();
}

namespace {
TVkSettings FactorySettings() {
  TVkSettings s;
  InitDefaultSettings(s);
  return s;
}
}  // namespace

// Must stay below kDefaultNoCompress: globals of one source file are constructed in order, and the
// factory values copy that text.
TVkSettings VkSettings = FactorySettings();
