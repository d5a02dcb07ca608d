// TExtFtp: reading and setting server file times.
#include <sys/stat.h>

#include "engine/net/ftp_client.h"
#include "engine/net/net_errors.h"
#include "platform/posix_file.h"

namespace {
// The local file's modification time as local time; false when it cannot be read.
bool LocalFileAge(const QString& fileName, TDateTime& local) {
  struct stat st;
  if (StatPath(fileName, st) != 0) return false;
  return FileTimeToLocalDateTime(UnixTimespecToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec), local);
}

int64_t Ms(TDateTime dt) { return DateTimeToMSecs(dt); }
}  // namespace

bool TExtFtp::ServerTimesAreLocal() const {
  if (IsExtSupported(QStringLiteral("MFMT"))) return true;
  for (const QString& line : Capabilities())
    if (line.compare(QLatin1String("MDTM YYYYMMDDHHMMSS[+-TZ];filename"), Qt::CaseInsensitive) == 0 ||
        line.compare(QLatin1String("MDTM YYYYMMDDHHMMSS[+-TZ] filename"), Qt::CaseInsensitive) == 0)
      return true;
  const QString greeting = Greeting().FirstLine();
  return greeting.startsWith(QLatin1String("Serv-U "), Qt::CaseInsensitive) ||
         greeting.startsWith(QLatin1String("BPFTP Server "), Qt::CaseInsensitive);
}

TDateTime TExtFtp::GetModTime(const QString& aFileName, bool asGMT) {
  try {
    if (SendCmd(QStringLiteral("MDTM ") + aFileName) != 213) return 0;
  } catch (const ENetError& e) {
    SetIndyError(e.Message());
    return 0;
  }
  TDateTime utc;
  if (!ParseMlsTime(LastCmdResult().FirstLine().trimmed(), utc)) return 0;
  if (asGMT) return utc;
  // Servers of these kinds give the time the listing shows in local time;
  // no offset of the others is known, so they keep the value they sent.
  return ServerTimesAreLocal() ? FtpUtcToLocal(utc) : utc;
}

TDateTime TExtFtp::GetTimeStamp(const TFileList& fileList, const QString& fName, bool asGMT) {
  const TFtpFileInfo* info = FindEntry(fileList, fName);
  TDateTime t = info ? (asGMT ? info->FModifiedDateGMT : info->FModifiedDate) : 0;
  // LIST lines carry minutes at best and the server's zone: ask the server.
  if (Capabilities().isEmpty() || !CanUseMLS() || t < 1) t = GetModTime(MakeQuotedPath(ModifyName(fName)), asGMT);
  return t;
}

int TExtFtp::CheckTimeStamp(const QString& fName, TDateTime tm, int delta, TDateTime& fdt, bool asGMT) {
  fdt = GetTimeStamp(fName, asGMT);
  if (fdt <= 1) return 0;
  const int64_t file = Ms(fdt), ref = Ms(tm), d = int64_t(delta) * 1000;
  if (file < ref - d) return 1;
  if (file > ref + d) return 3;
  return 2;
}

int TExtFtp::CheckTimeStamp(const QString& fName, TDateTime tm, int delta, bool asGMT) {
  TDateTime fdt;
  return CheckTimeStamp(fName, tm, delta, fdt, asGMT);
}

FILETIME TExtFtp::GetLocalFileTime(const TFileList& fileList, const QString& fName) {
  FILETIME ft;
  DateTimeToFileTime(GetTimeStamp(fileList, fName, false), ft);
  return ft;
}

void TExtFtp::SetModTimeGMT(const QString& fileName, TDateTime utc) {
  const QString t = MakeMlsTime(utc);
  if (IsExtSupported(QStringLiteral("MFMT"))) {
    SendCmd(QStringLiteral("MFMT ") + t + QLatin1Char(' ') + fileName, {213, 253});
    return;
  }
  if (IsExtSupported(QStringLiteral("MDTM"))) {
    // Servers that allow it set the time with "MDTM time name"; the others
    // refuse it as an unknown file.
    const int code = SendCmd(QStringLiteral("MDTM ") + t + QLatin1Char(' ') + fileName);
    if (code >= 200 && code < 300) return;
  }
  SendCmd(QStringLiteral("SITE UTIME ") + fileName + QLatin1Char(' ') + t + QLatin1Char(' ') + t + QLatin1Char(' ') +
              t + QStringLiteral(" UTC"),
          {200, 213, 250});
}

void TExtFtp::SetModTime(const QString& fileName, TDateTime local) { SetModTimeGMT(fileName, FtpLocalToUtc(local)); }

bool TExtFtp::SetTimeStamp(const QString& fName, TDateTime aTime, bool useGMT) {
  const QString name = MakeQuotedPath(ModifyName(fName));
  return TryCommand([&] {
    if (!Capabilities().isEmpty() && CanUseMLS() && useGMT)
      SetModTimeGMT(name, aTime);
    else
      SetModTime(name, aTime + fTimeOffset / 1440.0);
  });
}

bool TExtFtp::SetTimeStampFromFile(const QString& aSourceFile, const QString& fName, bool checkTime) {
  TDateTime t;
  if (!LocalFileAge(aSourceFile, t)) return false;
  if (checkTime && t > Now() + 1) t = Now();
  return SetTimeStamp(fName, t, false);
}
