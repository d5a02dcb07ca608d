#pragma once
// The failure of a call on the scheduler: the service's error code and text.
#include <QString>
#include <cstdint>
#include <stdexcept>

// Codes of the service that this layer raises.
inline constexpr uint32_t kErrNoInterface = 0x80004002u;  // a property of another kind of action
inline constexpr uint32_t kErrMalformedXml = 0x8004131Au;  // the task's XML could not be read or written
// The system's code (not yet a service code) of an account name that is not
// mapped: a task for a user other than the running one.
inline constexpr uint32_t kWinErrNoneMapped = 1332;

class ETaskSchedulerError : public std::runtime_error {
 public:
  ETaskSchedulerError(uint32_t code, const QString& message)
      : std::runtime_error(message.toStdString()), code_(code), message_(message) {}
  uint32_t Code() const { return code_; }
  const QString& Message() const { return message_; }

 private:
  uint32_t code_;
  QString message_;
};
