/*
 * Supplies the factory preferences and the global record that starts with them.
 * InitDefaultSettings resets a record and then sets the values that differ from the member
 * initializers, calling InitPrinterSettings for the printer part.
 */
#include "program/vk_settings.h"

const QString kDefaultNoCompress = QStringLiteral(
    "7z,ace,arc,arj,bz2,cab,docx,epub,gif,gz,gze,jpeg,jpg,lha,lzh,mp3,mp4,mpg,odg,odp,ods,odt,otp,ots,ott,pdf,png,"
    "pptx,rar,webm,webp,xlsm,xlsx,xpi,zip,zipx");

QString DefaultDriveId() { return QStringLiteral("Drv?"); }

// Leaves Feed untouched; it is 0 after InitDefaultSettings only because the whole record was reset
// first.
void InitPrinterSettings(TPrinterSettings& p) {
  p.PrtName.clear();
  p.Margins = {200, 150, 100, 150};
  p.FontName = QStringLiteral("Courier New");
  p.FontSize = 10;
  p.FontStyle = 0;
  p.Orientation = poPortrait;
}

void InitDefaultSettings(TVkSettings& s, const QString& defTaskDir) {
  // Clears leftovers from earlier use, so fields not assigned below hold their member
  // initializers.
  s = TVkSettings();
  s.CopySettings.NoCompress = kDefaultNoCompress;
  s.CopySettings.CompMode = 1;
  s.CopySettings.BufferSize = 4194304;
  s.CopySettings.FTPBufferSize = 262144;
  s.SecCopySettings.BakPrefix = QStringLiteral("~");
  s.SecCopySettings.SyncPrefix = QStringLiteral("_");
  s.SecCopySettings.BakSuffix = QStringLiteral("bak");
  s.SecCopySettings.SyncSuffix = QStringLiteral("sync");
  TVkViewSettings& v = s.ViewSettings;
  v.PlaySound = true;
  v.ShowNotifications = true;
  v.ShowToolTips = true;
  v.AutoWaitTime = 5;
  // In 0x00BBGGRR order this is light yellow, and the text colour below is pure red.
  v.ComBgCol = 0x00A0FFFF;
  v.ComFgCol = 0x000000FF;
  TVkStartSettings& st = s.StartSettings;
  st.FailNotification = true;
  st.ScanOnStart = true;
  st.CheckUpdates = true;
  st.ProxySettings.Port = 80;
  st.StartupDelay = 10;
  s.ShutdownSettings.DownMode = dmShutdown;
  InitPrinterSettings(s.PrinterSettings);
  s.LogSettings.LogMode = 0x39;
  s.LogSettings.LogSize = 1000;
  s.LogSettings.MailLogPrefix = QStringLiteral("VK");
  TVkOtherSettings& o = s.OtherSettings;
  o.DefDriveId = DefaultDriveId();
  o.MinPwdLength = 8;
  o.MaxWaitTime = 2;
  o.UseWizard = true;
  TVkDirectories& d = s.Directories;
  d.TaskDir = defTaskDir;
  d.UseTaskDir = d.UseLogDir = d.UseTempDir = true;
}

TVkSettings FactorySettings() {
  TVkSettings s;
  InitDefaultSettings(s);
  return s;
}

// Must stay below kDefaultNoCompress: globals in one source file are initialized in order of
// definition, and this call copies that string.
TVkSettings VkSettings = FactorySettings();
