#include "engine/net/protocol_log.h"

#include "foundation/date_time.h"

TProtocolLog::TProtocolLog(const QString& fileName) : fileName_(fileName) {}

TProtocolLog::~TProtocolLog() { file_.close(); }

QString TProtocolLog::FileName() const {
  std::lock_guard lock(mutex_);
  return fileName_;
}

void TProtocolLog::SetFileName(const QString& fileName) {
  std::lock_guard lock(mutex_);
  if (fileName == fileName_) return;
  file_.close();
  fileName_ = fileName;
}

bool TProtocolLog::Active() const {
  std::lock_guard lock(mutex_);
  return active_;
}

void TProtocolLog::SetActive(bool active) {
  std::lock_guard lock(mutex_);
  active_ = active;
  if (!active) file_.close();
}

void TProtocolLog::LogStatus(const QString& text) { Write("Stat", text); }
void TProtocolLog::LogError(const QString& text) { Write("Err ", text); }
void TProtocolLog::LogReceived(const QString& text) { Write("Recv", text); }
void TProtocolLog::LogSent(const QString& text, qsizetype shownChars) { Write("Sent", MaskSecret(text, shownChars)); }

void TProtocolLog::Write(const char* kind, const QString& text) {
  std::lock_guard lock(mutex_);
  if (!active_ || fileName_.isEmpty()) return;
  if (!file_.isOpen() || file_.fileName() != fileName_) {
    file_.close();
    file_.setFileName(fileName_);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append)) return;
  }
  QString line = FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"), Now()) + QLatin1Char(' ') +
                 QLatin1String(kind) + QLatin1Char(' ') + text;
  line.replace(QLatin1String("\r"), QString()).replace(QLatin1String("\n"), QLatin1String(" | "));
  file_.write(line.toUtf8() + "\r\n");
  file_.flush();
}

QString MaskSecret(const QString& text, qsizetype shownChars) {
  if (shownChars < 0) return text;
  return text.left(shownChars) + QLatin1String("***");
}
