#pragma once
// What the run's helpers need of the run log: lines with a level value
// (bits 0-1 the level from which on a line is written, 0x04 a warning or
// detail line) and error entries with a group text and up to two details.
// The run log implements it; main thread only.
#include <QString>

class TLogWriter {
 public:
  virtual ~TLogWriter() = default;
  virtual void WriteToLog(int mode, const QString& msg) = 0;
  virtual void WriteErrorToLog(int mode, const QString& gMsg, const QString& aMsg, const QString& eMsg1,
                               const QString& eMsg2) = 0;
  // The level of the open log (0 off, 1 short, 2 long, 3 verbose).
  virtual int CurrentLogMode() const = 0;

  // An entry whose detail is "System error: <text of ErrCode>"; none for 0.
  void WriteErrorCodeToLog(int mode, const QString& gMsg, const QString& aMsg, int errCode);
};
