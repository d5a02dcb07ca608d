#pragma once
// Alternate data streams are the file's user.* extended attributes. A listing gives
// first the unnamed data stream of a file ("::$DATA", the file's size; folders have
// none), then one entry per user.* attribute: ":" + name without "user." + ":$DATA"
// with the value's size. The path resolves as TPathAt resolves it; a link at it is
// not followed (it has no streams), and the streams are read from the entry that
// was listed, held open. A record belongs to one thread at a time.
#include <QString>
#include <cstdint>
#include <memory>

struct TStreamListing;

struct TWin32FindStream {
  TWin32FindStream();
  ~TWin32FindStream();
  TWin32FindStream(TWin32FindStream&&) noexcept;
  TWin32FindStream& operator=(TWin32FindStream&&) noexcept;

  std::unique_ptr<TStreamListing> FindHandle;  // null when no listing is open
  int64_t Size = 0;
  QString Name;
};

// 0 with the first stream in Rec; 38 when there is none, else the Windows code of the
// failure (2: no such file). Rec is closed on failure.
int FindFirstStream(const QString& fileName, TWin32FindStream& rec);
// 0 with the next stream; 38 after the last.
int FindNextStream(TWin32FindStream& rec);
void FindClose(TWin32FindStream& rec);
