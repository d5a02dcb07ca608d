/*
 * Resolves a path through TPathAt, then opens or makes its last part relative to the folder found
 * there. OpenJudgedFolder builds on JudgedPathAt, and ForceJudgedDirectories in turn uses
 * OpenJudgedFolder to check a last part that already exists.
 */
#include "platform/judged_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/name_codec.h"
#include "platform/path_at.h"
#include "platform/posix_file.h"
#include "platform/win_errors.h"

std::unique_ptr<TPathAt> JudgedPathAt(const QString& path, bool followLink, int& code) {
  code = IsNetworkName(path) ? ERROR_BAD_NETPATH : 0;
  if (code) return nullptr;
  auto at = std::make_unique<TPathAt>(EncodeFileName(path),
                                      followLink ? TLinkRule::JudgedFollowLast : TLinkRule::Judged);
  code = at->Error();
  return code ? nullptr : std::move(at);
}

int OpenJudgedFolder(const QString& dir, int& code) {
  const std::unique_ptr<TPathAt> way = JudgedPathAt(dir, true, code);
  if (!way) return -1;
  // O_NOFOLLOW refuses a link put at the last part after the way was judged.
  const int fd = ::openat(way->Dir(), way->Name(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) code = errno == ELOOP ? ERROR_STOPPED_ON_SYMLINK : WinErrorFromErrno(errno, true);
  return fd;
}

int ForceJudgedDirectories(const QString& dir, unsigned mode) {
  if (IsNetworkName(dir)) return ERROR_BAD_NETPATH;
  QByteArray p = EncodeFileName(dir);
  while (p.size() > 1 && p.endsWith('/')) p.chop(1);
  if (p.isEmpty()) return ERROR_PATH_NOT_FOUND;
  auto way = std::make_unique<TPathAt>(p, TLinkRule::Judged);
  const qsizetype slash = p.lastIndexOf('/');
  // With only "/a" there, "/a/b/c" gives ENOENT because "/a/b" is missing: the inner call makes
  // "/a/b", then "/a/b/c" is resolved afresh. The test slash > 0 ends the recursion at the top
  // level.
  if (way->Errno() == ENOENT && slash > 0) {
    if (const int code = ForceJudgedDirectories(DecodeFileName(p.left(slash)), mode)) return code;
    way = std::make_unique<TPathAt>(p, TLinkRule::Judged);
  }
  if (way->Error()) return way->Error();
  if (::mkdirat(way->Dir(), way->Name(), mode_t(mode)) == 0) return 0;
  if (errno != EEXIST) return WinErrorFromErrno(errno, true);
  // What is there must be a folder reached by the rule.
  int code = 0;
  const int fd = OpenJudgedFolder(dir, code);
  if (fd >= 0) ::close(fd);
  return code;
}
