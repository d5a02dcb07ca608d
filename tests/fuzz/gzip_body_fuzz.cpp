// Arbitrary bytes as a gzip file restored by the worker: whole files when the
// first byte is odd, else the bytes after a valid header of ours, so that the
// body and the trailer are reached at once. The output stays in the private folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/formats/gzip_header.h"
#include "engine/archive/gzip_thread.h"
#include "engine/worker_poll.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TFuzzHost host;
  RunHost::setCurrent(&host);
  QByteArray file(reinterpret_cast<const char*>(data), qsizetype(size));
  if (size == 0 || !(data[0] & 1)) file = BuildGzHeader(QStringLiteral("f.txt"), 0, -1) + file;
  const QString source = WriteFuzzFile("in.gz", reinterpret_cast<const uint8_t*>(file.constData()), size_t(file.size()));
  const QString dest = DecodeFileName(FuzzDir() + "/out.txt");
  std::unique_ptr<TCopyThread> worker(new TGUnZipThread(source, dest, nullptr, 4096));
  worker->SetOverwrite(true);
  worker->SetTempDir(DecodeFileName(FuzzDir()));
  RunCopyWorker(worker, TWorkerPoll(), host);
  ::unlink((FuzzDir() + "/out.txt").constData());
  return 0;
}
