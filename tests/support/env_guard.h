#pragma once
// Sets environment variables for one test and restores the old values when it ends.
#include <QByteArray>
#include <map>

class TEnvGuard {
 public:
  TEnvGuard() = default;
  ~TEnvGuard();
  TEnvGuard(const TEnvGuard&) = delete;
  TEnvGuard& operator=(const TEnvGuard&) = delete;

  void set(const char* name, const QByteArray& value);
  void unset(const char* name);

 private:
  void remember(const char* name);
  std::map<QByteArray, QByteArray> saved_;  // null value = was unset
};
