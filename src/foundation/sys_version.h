#pragma once
// The text naming the operating system at the top of every run's log, from
// /etc/os-release and uname, and whether a screen reader is running.
// No state; callable from any thread.
#include <cstdint>

#include <QByteArray>
#include <QString>

struct TSysVersionInfo {
  QString SystemName;        // os-release NAME ("Debian GNU/Linux"); the kernel's name without one
  QString SubVersion;        // os-release VERSION_ID, else BUILD_ID ("rolling"); may be empty
  int MajorVersion = 0;      // the kernel release's numbers: 6.1.0-18-amd64 gives 6, 1, 0
  int MinorVersion = 0;
  int Build = 0;
  int ServicePackMajor = 0;  // no service packs here: always 0
  int ServicePackMinor = 0;
  uint32_t ProductType = 0;  // no product numbers here: always 0
  uint16_t SuiteMask = 0;
  bool IsX64 = false;        // the machine is x86_64
  bool Is64Bit = false;      // a 64-bit machine of any kind (aarch64, ppc64le, ...)
  QString KernelRelease;     // uname release ("6.1.0-18-amd64")
};

// Fills Info; false only when uname fails.
bool GetSysVersionInfo(TSysVersionInfo& info);
// The same from given texts: the content of an os-release file and uname's
// sysname, release and machine.
void FillSysVersionInfo(TSysVersionInfo& info, const QByteArray& osRelease, const QString& sysName,
                        const QString& release, const QString& machine);

// " " + the edition of a Windows product number, or empty (0 and unknown numbers).
QString GetEditionName(uint32_t productType);

// For example "Debian GNU/Linux (Version 12, Kernel 6.1.0-18-amd64, 64-bit Edition)";
// empty when GetSysVersionInfo fails.
QString SysVersionString();
QString FormatSysVersion(const TSysVersionInfo& info);

// True when the session's accessibility bus (AT-SPI) reports a screen reader;
// false without a session bus or AT-SPI. Waits at most about a second.
bool ScreenReaderActive();
