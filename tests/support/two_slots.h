#pragma once
// Automatic-task slots for tests: slots 3 and 7 (indices 2 and 6) run the
// task file `old`; a re-pointing is kept in `renamed` as "OLD -> NEW".
#include <QString>
#include <QStringList>

#include "program/slot_services.h"

class TTwoSlots : public TSlotServices {
 public:
  int AutoTaskIndexOf(const QString& taskFile, int startIndex) override {
    for (int i : {2, 6})
      if (i >= startIndex && taskFile == old) return i;
    return -1;
  }
  int RenameAutoTasks(const QString& oldPath, const QString& newPath) override {
    renamed << oldPath + " -> " + newPath;
    return 2;
  }
  QString old;
  QStringList renamed;
};
