#pragma once
// The protocol log of a network client: one line per event, each with its time
// and kind, appended to a text file (CR LF line ends) while the log is active.
// Secrets never reach the file: a sent line can be logged with its tail masked.
// Thread-safe; a failure to write is ignored (the log must never break a
// transfer), one to open is said on standard error.
#include <QString>

#include <cstdint>
#include <mutex>

class TProtocolLog {
 public:
  // Characters of one line's text beyond which it is cut, and the bytes one
  // session (from SetActive or a new file name) writes at most.
  static constexpr qsizetype kMaxLogLine = 4096;
  static constexpr int64_t kMaxLogBytes = int64_t(256) << 20;

  explicit TProtocolLog(const QString& fileName = QString());
  ~TProtocolLog();
  TProtocolLog(const TProtocolLog&) = delete;
  TProtocolLog& operator=(const TProtocolLog&) = delete;

  QString FileName() const;
  // A new name takes effect at the next line written.
  void SetFileName(const QString& fileName);
  bool Active() const;
  void SetActive(bool active);

  void LogStatus(const QString& text);
  void LogError(const QString& text);
  void LogReceived(const QString& text);
  // ShownChars >= 0 writes only that many leading characters followed by "***"
  // (PASS commands, authentication data).
  void LogSent(const QString& text, qsizetype shownChars = -1);

 private:
  void Write(const char* kind, const QString& text);

  mutable std::mutex mutex_;
  QString fileName_;  // guarded by mutex_
  bool active_ = false;  // guarded by mutex_
  QString openName_;  // guarded by mutex_: the file fd_ is open on
  QString refusedName_;  // guarded by mutex_: the last name that could not be opened
  int fd_ = -1;  // guarded by mutex_
  int64_t written_ = 0;  // guarded by mutex_: bytes of this session
  void CloseFile();  // mutex_ held
};

// Text as the log shows it: Shown characters of Text followed by "***"; Text
// unchanged for a negative count.
QString MaskSecret(const QString& text, qsizetype shownChars);
