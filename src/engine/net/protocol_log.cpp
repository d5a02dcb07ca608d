#include "engine/net/protocol_log.h"

#include <unistd.h>

#include <cstdio>

#include "foundation/date_time.h"
#include "foundation/system_errors.h"
#include "foundation/translation.h"
#include "platform/append_file.h"
#include "platform/name_codec.h"

TProtocolLog::TProtocolLog(const QString& fileName) : fileName_(fileName) {}

TProtocolLog::~TProtocolLog() { CloseFile(); }

void TProtocolLog::CloseFile() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  openName_.clear();
}

QString TProtocolLog::FileName() const {
  std::lock_guard lock(mutex_);
  return fileName_;
}

void TProtocolLog::SetFileName(const QString& fileName) {
  std::lock_guard lock(mutex_);
  if (fileName == fileName_) return;
  CloseFile();
  fileName_ = fileName;
  written_ = 0;
}

bool TProtocolLog::Active() const {
  std::lock_guard lock(mutex_);
  return active_;
}

void TProtocolLog::SetActive(bool active) {
  std::lock_guard lock(mutex_);
  active_ = active;
  written_ = 0;
  if (!active) CloseFile();
}

void TProtocolLog::LogStatus(const QString& text) { Write("Stat", text); }
void TProtocolLog::LogError(const QString& text) { Write("Err ", text); }
void TProtocolLog::LogReceived(const QString& text) { Write("Recv", text); }
void TProtocolLog::LogSent(const QString& text, qsizetype shownChars) { Write("Sent", MaskSecret(text, shownChars)); }

void TProtocolLog::Write(const char* kind, const QString& text) {
  std::lock_guard lock(mutex_);
  if (!active_ || fileName_.isEmpty()) return;
  if (fd_ < 0 || openName_ != fileName_) {
    CloseFile();
    // Opened as the run's log is: never through a planted link, never a pipe.
    if (const int code = OpenAppendFile(fileName_, 0644, fd_)) {
      // Said once a name, not once a line.
      if (refusedName_ != fileName_) {
        refusedName_ = fileName_;
        std::fprintf(stderr, "vaultkeep: %s\n",
                     (Tr("Error opening log file!") + u' ' + SystemErrorMessage(code) + QStringLiteral(": \"") +
                      DisplayFileName(fileName_) + u'"')
                         .toLocal8Bit()
                         .constData());
      }
      return;
    }
    openName_ = fileName_;
  }
  if (written_ >= kMaxLogBytes) return;
  // What a server sends must not fill the disk: long lines are cut, and a
  // session that has written its share of the file writes no more.
  QString shown = text.size() > kMaxLogLine
                      ? text.left(kMaxLogLine) + QStringLiteral(" ... (%1 more characters)").arg(text.size() - kMaxLogLine)
                      : text;
  QString line = FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"), Now()) + QLatin1Char(' ') +
                 QLatin1String(kind) + QLatin1Char(' ') + shown;
  line.replace(QLatin1String("\r"), QString()).replace(QLatin1String("\n"), QLatin1String(" | "));
  QByteArray bytes = line.toUtf8() + "\r\n";
  written_ += bytes.size();
  if (written_ >= kMaxLogBytes)
    bytes += FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"), Now()).toUtf8() +
             " Err  Protocol log limit reached: further lines of this session are left out.\r\n";
  // A protocol log is best effort: a failed write must not stop the transfer.
  if (::write(fd_, bytes.constData(), size_t(bytes.size())) < 0) CloseFile();
}

QString MaskSecret(const QString& text, qsizetype shownChars) {
  if (shownChars < 0) return text;
  return text.left(shownChars) + QLatin1String("***");
}
