#include "platform/file_trust.h"

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QByteArray>
#include <cerrno>
#include <cstdint>

#include "platform/name_codec.h"
#include "platform/win_errors.h"

namespace {

bool TrustedOwner(uid_t uid) { return uid == 0 || uid == ::geteuid(); }

// An access ACL that lets a named user or group other than root write.
bool AclLetsOthersWrite(const QByteArray& path) {
  unsigned char buf[8192];
  const ssize_t n = ::getxattr(path.constData(), "system.posix_acl_access", buf, sizeof buf);
  if (n < 4) return false;
  for (ssize_t i = 4; i + 8 <= n; i += 8) {
    const unsigned tag = buf[i] | buf[i + 1] << 8, perm = buf[i + 2] | buf[i + 3] << 8;
    const uint32_t id = uint32_t(buf[i + 4]) | uint32_t(buf[i + 5]) << 8 | uint32_t(buf[i + 6]) << 16 |
                        uint32_t(buf[i + 7]) << 24;
    const bool namedUser = tag == 0x02, namedGroup = tag == 0x08;
    if ((namedUser || namedGroup) && (perm & 2) && id != 0 && !(namedUser && id == ::geteuid())) return true;
  }
  return false;
}

// Whether someone other than root and the running user may change St: write
// it, or for a folder rename and replace its entries.
bool OthersMayChange(const struct stat& st, const QByteArray& path) {
  if (!TrustedOwner(st.st_uid)) return true;
  const bool sticky = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
  const bool groupWrites = (st.st_mode & S_IWGRP) && st.st_gid != 0;
  if ((groupWrites || (st.st_mode & S_IWOTH)) && !sticky) return true;
  return !sticky && AclLetsOthersWrite(path);
}

QString OwnerName(uid_t uid) {
  struct passwd pw, *found = nullptr;
  char buf[4096];
  if (::getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found && found->pw_name)
    return QString::fromUtf8(found->pw_name);
  return QString::number(uid);
}

}  // namespace

int CheckFileTrust(const QString& path, QString& culprit, QString& owner) {
  culprit.clear();
  owner.clear();
  char* resolved = ::realpath(EncodeFileName(path).constData(), nullptr);
  if (!resolved) return WinErrorFromErrno(errno);
  QByteArray real(resolved);
  ::free(resolved);
  // The file first, then each folder up to the root.
  for (QByteArray at = real;;) {
    struct stat st;
    if (::stat(at.constData(), &st) != 0) return WinErrorFromErrno(errno);
    if (OthersMayChange(st, at)) {
      culprit = DecodeFileName(at);
      owner = OwnerName(st.st_uid);
      return ERROR_ACCESS_DENIED;
    }
    if (at == "/") return 0;
    const qsizetype slash = at.lastIndexOf('/');
    at = slash <= 0 ? QByteArray("/") : at.left(slash);
  }
}
