#include "platform/alternate_streams.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <QList>
#include <cerrno>

#include "platform/name_codec.h"
#include "platform/win_errors.h"

struct TStreamListing {
  QByteArray path;
  QList<QByteArray> names;  // attribute names without "user."; an empty name is the data stream
  qsizetype next = 0;
  int64_t fileSize = 0;
};

TWin32FindStream::TWin32FindStream() = default;
TWin32FindStream::~TWin32FindStream() = default;
TWin32FindStream::TWin32FindStream(TWin32FindStream&&) noexcept = default;
TWin32FindStream& TWin32FindStream::operator=(TWin32FindStream&&) noexcept = default;

namespace {

constexpr char kUserPrefix[] = "user.";

// The names of the user.* attributes of Path; false with errno on failure.
bool ListUserAttributes(const QByteArray& path, QList<QByteArray>& names) {
  QByteArray buf;
  for (int attempt = 0; attempt < 4; ++attempt) {
    ssize_t size = ::listxattr(path.constData(), nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    buf.resize(size);
    ssize_t got = size == 0 ? 0 : ::listxattr(path.constData(), buf.data(), size_t(buf.size()));
    if (got < 0 && errno == ERANGE) continue;  // grew meanwhile
    if (got < 0) return false;
    buf.truncate(got);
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
  listing->path = EncodeFileName(fileName);
  struct stat st;
  if (::stat(listing->path.constData(), &st) != 0) return WinErrorFromErrno(errno);
  if (S_ISREG(st.st_mode)) {
    listing->names.append(QByteArray());
    listing->fileSize = st.st_size;
  }
  if (!ListUserAttributes(listing->path, listing->names)) return WinErrorFromErrno(errno);
  rec.FindHandle = std::move(listing);
  int code = FindNextStream(rec);
  if (code) FindClose(rec);
  return code;
}

int FindNextStream(TWin32FindStream& rec) {
  TStreamListing* l = rec.FindHandle.get();
  if (!l) return ERROR_INVALID_HANDLE;
  while (l->next < l->names.size()) {
    const QByteArray& name = l->names[l->next++];
    if (name.isEmpty()) {
      rec.Name = QStringLiteral("::$DATA");
      rec.Size = l->fileSize;
      return 0;
    }
    ssize_t size = ::getxattr(l->path.constData(), (kUserPrefix + name).constData(), nullptr, 0);
    if (size < 0) continue;  // removed meanwhile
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
