#pragma once
// Shared pieces of the fuzz targets that work on files: a private folder
// removed when the fuzzer exits, and a run host that polls workers without naps.
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <thread>

#include "engine/core/run_host.h"
#include "platform/name_codec.h"

class TFuzzHost : public RunHost {
 public:
  void pump() override {}
  void sleepMs(int) override { std::this_thread::yield(); }
};

inline int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// Removes Dir and everything below it, links not followed.
inline void RemoveTree(const QByteArray& dir) { nftw(dir.constData(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

// The fuzzer's private folder (bytes), made at the first call.
inline const QByteArray& FuzzDir() {
  static const QByteArray dir = [] {
    const char* base = getenv("TMPDIR");
    // In memory where possible: the input is written anew for every run.
    QByteArray d = QByteArray(base && *base ? base : access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/vkfuzz-XXXXXX";
    if (!mkdtemp(d.data())) abort();
    atexit([] { RemoveTree(FuzzDir()); });
    return d;
  }();
  return dir;
}

// Writes Data to Name in the private folder and returns its full name.
inline QString WriteFuzzFile(const char* name, const uint8_t* data, size_t size) {
  const QByteArray path = FuzzDir() + '/' + name;
  FILE* f = fopen(path.constData(), "wb");
  if (!f) abort();
  if (size && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
  return DecodeFileName(path);
}
