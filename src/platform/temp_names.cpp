/*
 * Builds the names of temporary files from random tags and recognises them again by their form.
 * NewTempName supplies both TempNameBeside, which only picks a free path, and LinkTempName, which
 * gives an open file its name; both then record the name through NoteTemp. The checks build on one
 * another: IsSealedTempName needs IsTempFileName, which needs IsOurTempName.
 */
#include "platform/temp_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "platform/leftover_temps.h"
#include "platform/name_codec.h"
#include "platform/parent_folder.h"

namespace {

const char kPrefix[] = ".vaultkeep-";
const char kSuffix[] = ".tmp";
// Seal picks from these 62 characters, so a change to them or to its text makes IsSealedTempName
// reject guard names made before.
const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// The last three letters of a guard's name, which follow from its first three.
QByteArray Seal(const QByteArray& head) {
  uint64_t h = 1469598103934665603ull;
  for (char c : QByteArray("vaultkeep temporary ") + head) {
    h ^= uint8_t(c);
    h *= 1099511628211ull;
  }
  QByteArray seal(3, '0');
  for (char& c : seal) {
    c = kChars[h % (sizeof kChars - 1)];
    h /= sizeof kChars - 1;
  }
  return seal;
}

}  // namespace

QByteArray RandomTag() {
  thread_local std::mt19937_64 gen;
  // No process has pid 0, so the first call in each thread seeds too.
  thread_local pid_t seededIn = 0;
  // A forked child would otherwise draw the same names as its parent.
  if (seededIn != ::getpid()) {
    gen.seed(std::random_device{}());
    seededIn = ::getpid();
  }
  QByteArray s(6, '0');
  for (char& c : s) c = kChars[gen() % (sizeof kChars - 1)];
  return s;
}

QString UniqueNameTag() { return QString::fromLatin1(RandomTag()); }

QByteArray NewTempName(const QByteArray& purpose) {
  if (!purpose.isEmpty()) return kPrefix + purpose + '-' + RandomTag() + kSuffix;
  const QByteArray head = RandomTag().left(3);
  return kPrefix + head + Seal(head) + kSuffix;
}

bool IsOurTempName(const QByteArray& name) {
  if (!name.startsWith(kPrefix) || !name.endsWith(kSuffix)) return false;
  QByteArray mid = name.mid(qsizetype(sizeof kPrefix - 1));
  mid.chop(qsizetype(sizeof kSuffix - 1));
  // In ".vaultkeep-ab-cdEF12.tmp" the middle is "ab-cdEF12": the dash at 2 ends the purpose and
  // leaves six characters.
  const qsizetype dash = mid.indexOf('-');
  if (dash >= 0) {
    for (char c : mid.left(dash))
      if (c < 'a' || c > 'z') return false;
    mid = mid.mid(dash + 1);
  }
  if (mid.size() != 6) return false;
  for (char c : mid)
    if (!(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9')) return false;
  return true;
}

// The prefix holds one dash itself; a purpose brings a second.
bool IsTempFileName(const QByteArray& name) { return IsOurTempName(name) && name.count('-') == 1; }

bool IsSealedTempName(const QByteArray& name) {
  if (!IsTempFileName(name)) return false;
  const QByteArray tag = name.mid(qsizetype(sizeof kPrefix - 1), 6);
  return tag.mid(3) == Seal(tag.left(3));
}

QString TempNameBeside(const QString& target) {
  const QByteArray folder = FolderOfPath(EncodeFileName(target));
  QByteArray name;
  struct stat st;
  // lstat counts a dangling link as taken; any failure of it ends the search.
  do
    name = NewTempName();
  while (::lstat((folder + '/' + name).constData(), &st) == 0);
  SweepOrphanTemps();
  const int dir = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    // The file does not exist yet, hence zeros for device and inode.
    NoteTemp(dir, name, 0, 0);
    ::close(dir);
  }
  return DecodeFileName(folder + '/' + name);
}

int LinkTempName(int dir, int fd, const struct stat& st, QByteArray& name) {
  const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = NewTempName();
    // Following the /proc link reaches the open file itself; an existing name gives EEXIST and is
    // never replaced.
    if (::linkat(AT_FDCWD, self.constData(), dir, name.constData(), AT_SYMLINK_FOLLOW) == 0) {
      NoteTemp(dir, name, st.st_dev, st.st_ino);
      return 0;
    }
    if (errno != EEXIST) break;
  }
  const int e = errno;
  // CreateNamedAfterFlush unlinks whatever Name holds, so a failure leaves it empty.
  name.clear();
  return e;
}
