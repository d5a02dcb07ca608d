/*
 * Lists a file's streams by taking a snapshot of its attribute names and then measuring them one
 * at a time. FindFirstStream opens the entry, collects the names, hands the listing to the record
 * and lets FindNextStream deliver the first result. Each later FindNextStream call advances the
 * index kept in that listing, until FindClose or the record's destruction frees it.
 */
#include "platform/alternate_streams.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <QList>
#include <cerrno>
#include <memory>

#include "platform/name_codec.h"
#include "platform/open_entry.h"
#include "platform/win_errors.h"

struct TStreamListing {
  // The file listed, held open: its streams are read from the entry that was listed.
  std::unique_ptr<TOpenEntry> entry;
  QList<QByteArray> names;  // attribute names without "user."; an empty name is the data stream
  qsizetype next = 0;
  int64_t fileSize = 0;
};

// Defined here because the unique_ptr member needs the complete TStreamListing to delete it.
TWin32FindStream::TWin32FindStream() = default;
TWin32FindStream::~TWin32FindStream() = default;
TWin32FindStream::TWin32FindStream(TWin32FindStream&&) noexcept = default;
TWin32FindStream& TWin32FindStream::operator=(TWin32FindStream&&) noexcept = default;

namespace {

constexpr char kUserPrefix[] = "user.";

// The names of the user.* attributes of Path; false with errno on failure.
bool ListUserAttributes(const char* path, QList<QByteArray>& names) {
  QByteArray buf;
  for (int attempt = 0; attempt < 4; ++attempt) {
    ssize_t size = ::listxattr(path, nullptr, 0);
    // A file system without extended attributes counts as one with no names, not as a failure.
    if (size < 0) return errno == ENOTSUP;
    buf.resize(size);
    // A zero size must not reach the second call, where it would again ask for the length and fill
    // nothing.
    ssize_t got = size == 0 ? 0 : ::listxattr(path, buf.data(), size_t(buf.size()));
    if (got < 0 && errno == ERANGE) continue;  // grew meanwhile
    if (got < 0) return false;
    buf.truncate(got);
    // Names end in NUL, so the split leaves an empty last piece, which the prefix test drops. A
    // bare "user." is skipped because an empty name stands for the data stream.
    for (const QByteArray& name : buf.split('\0'))
      if (name.startsWith(kUserPrefix) && name.size() > qsizetype(sizeof kUserPrefix - 1))
        names.append(name.mid(sizeof kUserPrefix - 1));
    return true;
  }
  errno = ERANGE;
  return false;
}

}  // namespace

int FindFirstStream(const QString& fileName, TWin32FindStream& rec) {
  FindClose(rec);
  auto listing = std::make_unique<TStreamListing>();
  listing->entry = std::make_unique<TOpenEntry>(fileName);
  if (const int e = listing->entry->Errno()) return WinErrorFromErrno(e);
  const struct stat& st = listing->entry->Stat();
  if (S_ISREG(st.st_mode)) {
    listing->names.append(QByteArray());
    listing->fileSize = st.st_size;
  }
  if (!ListUserAttributes(listing->entry->Path(), listing->names)) return WinErrorFromErrno(errno);
  rec.FindHandle = std::move(listing);
  int code = FindNextStream(rec);
  if (code) FindClose(rec);
  return code;
}

int FindNextStream(TWin32FindStream& rec) {
  TStreamListing* l = rec.FindHandle.get();
  if (!l) return ERROR_INVALID_HANDLE;
  while (l->next < l->names.size()) {
    // The index moves on before the size is read, so an attribute that fails is passed over rather
    // than tried again.
    const QByteArray& name = l->names[l->next++];
    if (name.isEmpty()) {
      rec.Name = QStringLiteral("::$DATA");
      rec.Size = l->fileSize;
      return 0;
    }
    ssize_t size = ::getxattr(l->entry->Path(), (kUserPrefix + name).constData(), nullptr, 0);
    if (size < 0) continue;  // removed meanwhile
    // An attribute "user.note" with a 12-byte value gives ":note:$DATA" and size 12.
    rec.Name = QLatin1Char(':') + DecodeFileName(name) + QStringLiteral(":$DATA");
    rec.Size = size;
    return 0;
  }
  return ERROR_HANDLE_EOF;
}

void FindClose(TWin32FindStream& rec) {
  rec.FindHandle.reset();
  rec.Size = 0;
  rec.Name.clear();
}
