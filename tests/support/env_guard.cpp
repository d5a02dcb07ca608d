#include "support/env_guard.h"

#include <stdlib.h>

TEnvGuard::~TEnvGuard() {
  for (const auto& [name, value] : saved_) {
    if (value.isNull())
      unsetenv(name.constData());
    else
      setenv(name.constData(), value.constData(), 1);
  }
}

void TEnvGuard::remember(const char* name) {
  if (saved_.count(name)) return;
  const char* old = getenv(name);
  saved_[name] = old ? QByteArray(old) : QByteArray();
}

void TEnvGuard::set(const char* name, const QByteArray& value) {
  remember(name);
  setenv(name, value.constData(), 1);
}

void TEnvGuard::unset(const char* name) {
  remember(name);
  unsetenv(name);
}
