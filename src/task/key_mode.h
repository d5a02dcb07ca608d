#pragma once
// The AES key mode of a run from the task's key length and the run's password.
#include <QString>

#include "task/task_settings.h"

// 1 (AES-128) or 3 (AES-256); "automatic" takes AES-256 for a password of 16
// characters or more.
inline int GetKeyMode(TEncKeyMode mode, const QString& pwd) {
  switch (mode) {
    case ek128: return 1;
    case ek256: return 3;
    case ekAuto: break;
  }
  return pwd.size() < 16 ? 1 : 3;
}
