/*
 * Turns the run's start time into the 8 bytes kept at the destination and back, and maps names
 * between the user's files and those the backup writes for itself. StampBytes and StampValue fix
 * the byte layout for both the folder and the FTP versions; the FTP reader first collects what
 * arrives in a TStampStream. ClashesWithOwnFile decides for StoredUserFileName and UserFileNameOf
 * alike, which is what lets the second undo the first.
 */
#include "run/dest_bookkeeping.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtEndian>
#include <climits>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/net/ftp_client.h"
#include "foundation/ext_file_stream.h"
#include "foundation/file_time.h"
#include "foundation/format.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/stream.h"
#include "foundation/system_errors.h"
#include "foundation/translation.h"
#include "platform/file_find.h"
#include "platform/name_codec.h"
#include "platform/path_at.h"
#include "platform/posix_file.h"
#include "platform/replace_file.h"
#include "platform/win_errors.h"

namespace {

constexpr int kStampSize = 8;

QByteArray StampBytes(TDateTime time) {
  QByteArray bytes(kStampSize, '\0');
  uint64_t bits;
  std::memcpy(&bits, &time, sizeof bits);
  qToLittleEndian(bits, bytes.data());
  return bytes;
}

TDateTime StampValue(const QByteArray& data) {
  QByteArray bytes = data.left(kStampSize);
  // The padding goes where sign and exponent lie, so a cut-off stamp falls to practically 0
  // instead of a wrong but believable date: the first 7 bytes of 1.5 give less than 1e-300.
  bytes.append(QByteArray(kStampSize - bytes.size(), '\0'));
  const uint64_t bits = qFromLittleEndian<uint64_t>(bytes.constData());
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return std::isfinite(value) ? value : 0;
}

// Keeps the first 8 bytes of what is written and only counts the rest, so a
// server cannot make us hold more.
class TStampStream : public TStream {
 public:
  int64_t Read(void*, int64_t) override { return 0; }
  // Reports the full count as taken even when nothing more is kept, so the sender sees no short
  // write. Writes of 5 and then 6 bytes keep 5 and 3 of them and leave position and size at 11.
  int64_t Write(const void* buffer, int64_t count) override {
    if (count <= 0) return 0;
    const char* bytes = static_cast<const char*>(buffer);
    for (int64_t i = 0; i < count && pos_ + i < kStampSize; ++i) {
      const qsizetype at = qsizetype(pos_ + i);
      if (at < data_.size())
        data_[at] = bytes[i];
      else
        data_.append(bytes[i]);
    }
    pos_ += count;
    size_ = std::max(size_, pos_);
    return count;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    const int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? pos_ : size_;
    if (base + offset < 0) return -1;
    pos_ = base + offset;
    return pos_;
  }
  int64_t Size() override { return size_; }
  bool SetSize(int64_t size) override {
    if (size < 0) return false;
    size_ = size;
    data_.truncate(qsizetype(std::min<int64_t>(size, kStampSize)));
    pos_ = std::min(pos_, size_);
    return true;
  }
  const QByteArray& Data() const { return data_; }

 private:
  QByteArray data_;
  int64_t pos_ = 0;
  int64_t size_ = 0;
};

}  // namespace

bool IsSpecialDestFile(bool atBase, const QString& name) {
  return atBase && (name.compare(kTimeStampFileName, Qt::CaseInsensitive) == 0 ||
                    name.compare(kVssDocFileName, Qt::CaseInsensitive) == 0);
}

bool IsLinkInfoFile(const QString& name) {
  // Lowering never shortens a text: only an extension as long as ours can match.
  const qsizetype dot = name.size() - kLinkInfoExt.size() - 1;
  // "a.vklink" has 8 characters, so dot is 8 - 6 - 1 = 1. A name shorter than 7 gives a negative
  // index and must be turned away before name[dot].
  if (dot < 0 || name[dot] != QLatin1Char('.')) return false;
  return GetExtNoDot(name).toLower() == kLinkInfoExt;
}

// Without the trimming, "a/b/" would give "a/b/.vklink", a name inside the folder instead of
// beside it.
QString LinkInfoFileName(const QString& path) { return ExcludeTrailingPathDelimiter(path) + u'.' + kLinkInfoExt; }

// The first line must stay byte for byte equal to the mark in IsOwnLinkInfoFile, or the backup no
// longer recognises its own descriptions.
QByteArray LinkInfoBytes(const QString& linkText, int kind) {
  return "\xEF\xBB\xBF# Junction\r\n" + EncodeStoredName(linkText) + "\r\n" + QByteArray::number(kind) + "\r\n";
}

// The suffix itself has to clash: a user's "a.vklink.vkfile" stored unchanged would be mapped back
// to "a.vklink". It is stored with a second suffix instead.
bool ClashesWithOwnFile(const QString& name) {
  return name.endsWith(u'.' + kLinkInfoExt, Qt::CaseInsensitive) ||
         name.endsWith(kUserFileSuffix, Qt::CaseInsensitive) ||
         name.compare(kTimeStampFileName, Qt::CaseInsensitive) == 0;
}

QString StoredUserFileName(const QString& name) {
  return ClashesWithOwnFile(name) ? name + kUserFileSuffix : name;
}

// Counts encoded bytes, which can be more than the characters; exactly 255 still fits.
bool StoredNameTooLong(const QString& name) { return EncodeFileName(name).size() > NAME_MAX; }

QString StoredNameTooLongText(const QString& rel, const QString& stored) {
  return Format(Tr("Not copied: \"%s\" would be stored as \"%s\", a name longer than the 255 bytes a file system "
                   "takes"),
                {rel, stored});
}

QString UserFileNameOf(const QString& stored) {
  if (!stored.endsWith(kUserFileSuffix, Qt::CaseInsensitive)) return stored;
  // "a.vklink.vkfile" becomes "a.vklink", which clashes and is returned. "notes.vkfile" leaves
  // "notes", which the backup would not have renamed, so the stored name stands.
  const QString name = stored.chopped(kUserFileSuffix.size());
  return ClashesWithOwnFile(name) ? name : stored;
}

bool IsOwnLinkInfoFile(const QString& path) {
  static const QByteArray mark = "\xEF\xBB\xBF# Junction\r\n";
  TPathAt at(path);
  if (at.Error()) return false;
  // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps it from waiting for a pipe's
  // writer. The type is then checked on the descriptor, so it is that of the very file read.
  const int fd = ::openat(at.Dir(), at.Name(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  char head[32];
  // Stays -1 when the file is refused, which fails the length test below just as a short read
  // does.
  ssize_t got = -1;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= 64 * 1024)
    got = ::pread(fd, head, mark.size(), 0);
  ::close(fd);
  return got == mark.size() && QByteArrayView(head, got) == mark;
}

bool DestHoldsOnlyTimestamp(const QString& dir) {
  TSearchRec sr;
  const int code = FindFirstXL(AddTrailingDelimiter(dir) + QLatin1Char('*'), faAnyFile, sr);
  // These three codes mean an empty or missing folder. Another failure, such as a denied listing,
  // leaves the contents unknown and must not pass for empty.
  if (code != 0) return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_NO_MORE_FILES;
  bool only = true;
  do {
    if (sr.Name == QLatin1String(".") || sr.Name == QLatin1String("..")) continue;
    if (sr.Name != kTimeStampFileName || (sr.Attr & faDirectory) != 0) {
      only = false;
      break;
    }
  } while (FindNext(sr) == 0);
  FindClose(sr);
  return only;
}

void WriteTimestampFile(const QString& dir, TDateTime time) {
  const QString name = AddTrailingDelimiter(dir) + kTimeStampFileName;
  // Gives up without an error, so the old stamp may still be there for the next reader.
  if (DeleteExistingFileXL(name, true) != 0) return;
  if (const int code = ReplaceFileBytes(name, StampBytes(time)))
    throw EInOutError(TryFormat(Tr("Error writing file: \"%s\"") + QStringLiteral(" - ") + SystemErrorMessage(code),
                                {DisplayFileName(name)}),
                      code);
  FILETIME local;
  DateTimeToFileTime(time, local);
  // A failure here raises although the 8 bytes are already written.
  if (const int code = SetFileLocalTimeXL(name, local, false))
    throw EInOutError(TryFormat(Tr("Error writing file: \"%s\"") + QStringLiteral(" - ") + SystemErrorMessage(code),
                                {DisplayFileName(name)}),
                      code);
}

TDateTime ReadTimestampFile(const QString& dir) {
  const QString name = AddTrailingDelimiter(dir) + kTimeStampFileName;
  // Only a regular file is read: a fifo or device put there would block or never end.
  struct stat st;
  if (StatPath(name, st, true) != 0 || !S_ISREG(st.st_mode)) return 0;
  try {
    TExtFileStream f(name, fmOpenRead | fmShareDenyNone);
    QByteArray data(kStampSize, '\0');
    int got = 0;
    if (f.Read(data.data(), kStampSize, got) != 0 || got < 0) return 0;
    data.truncate(got);
    return StampValue(data);
  } catch (const EInOutError&) {
    return 0;
  }
}

int WriteFtpTimestampFile(TExtFtp& ftp, TDateTime time) {
  TMemoryStream source(StampBytes(time));
  return ftp.Flush(source, kTimeStampFileName, false);
}

TDateTime ReadFtpTimestampFile(TExtFtp& ftp) {
  // A listing kept from before may miss a file written since.
  ftp.SetValidDirectoryListing(false);
  if (!ftp.FtpFileExists(kTimeStampFileName)) return 0;
  TStampStream dest;
  // A failed transfer gives 0 even if some bytes arrived, so a partial stamp is not used.
  if (ftp.Fill(kTimeStampFileName, dest) != 0) return 0;
  return StampValue(dest.Data());
}

QString ModePlaceholderText(const QString& text, int mode) {
  static const char* const kModes[] = {"Updt", "Full", "Diff", "Incr"};
  // Guards the index into kModes; such a text keeps its placeholder.
  if (mode < 0 || mode > 3) return text;
  QString r = text;
  return r.replace(QStringLiteral("%mode%"), QLatin1String(kModes[mode]), Qt::CaseInsensitive);
}
