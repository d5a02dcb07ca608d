#pragma once
// Helpers of the tests that kill a child at each step of switching one split
// archive set for another.
#include <signal.h>
#include <sys/stat.h>

#include <QList>

#include "engine/formats/split_archive.h"
#include "platform/name_codec.h"
#include "support/temp_dir.h"

// The child stops itself at step gStopAt of a switch.
inline int gStopAt = -1;
inline int gStep = 0;
inline void StopAtStep() {
  if (gStep++ == gStopAt) ::raise(SIGKILL);
}

// The bytes of archive Name with Parts numbered parts, then the last file;
// empty when one is missing.
inline QList<QByteArray> SetOf(const QString& name, int parts) {
  QList<QByteArray> files;
  for (int i = 0; i <= parts; ++i) {
    const QString file = i < parts ? GetZipSegmentName(name, i) : name;
    struct stat st;
    if (::lstat(EncodeFileName(file).constData(), &st) != 0) return {};
    files.append(ReadWholeFile(file));
  }
  return files;
}
