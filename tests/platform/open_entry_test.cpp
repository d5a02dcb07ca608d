// Every property setter of this layer changes the entry it checked: a hook
// between the check and the change exchanges the entry's name with a link
// to a file or folder that only root may change, which stays as it was.
#include "platform/open_entry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <functional>

#include "platform/file_attributes.h"
#include "platform/file_find.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "platform/shell_file_ops.h"
#include "platform/win_errors.h"
#include "support/temp_dir.h"

namespace {

// The names the hook exchanges, and how often it did.
QByteArray swapEntry, swapLink;
int swaps = 0;

void ExchangeOnce(const char*) {
  if (swaps == 0 &&
      ::syscall(SYS_renameat2, AT_FDCWD, swapEntry.constData(), AT_FDCWD, swapLink.constData(), RENAME_EXCHANGE) == 0)
    ++swaps;
}

// Mode, owner, times and extended attributes of Path, links not followed.
QByteArray Fingerprint(const QString& path) {
  const QByteArray p = EncodeFileName(path);
  struct stat st {};
  if (::lstat(p.constData(), &st) != 0) return "missing";
  char names[1024] = {};
  const ssize_t n = ::llistxattr(p.constData(), names, sizeof names);
  return QByteArray::number(st.st_mode, 8) + ' ' + QByteArray::number(st.st_uid) + ' ' +
         QByteArray::number(st.st_gid) + ' ' + QByteArray::number(qint64(st.st_mtim.tv_sec)) + ' ' +
         QByteArray(names, n > 0 ? int(n) : 0).replace('\0', ',');
}

TEST(OpenEntry, EverySetterChangesTheEntryItCheckedNeverOneSwappedIn) {
  ASSERT_EQ(::geteuid(), 0u) << "the swapped-in file belongs to another owner";
  const struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
  struct Row {
    const char* name;
    bool folder;  // the entry and the swapped-in one are folders
    // The call on the entry; 0 when it succeeded.
    std::function<int(const QString& entry)> call;
  } rows[] = {
      {"mode", false, [](const QString& e) { return SetPathMode(e, 0640); }},
      {"folder mode", true, [](const QString& e) { return SetPathMode(e, 0700); }},
      {"narrowed mode", false, [](const QString& e) { return NarrowFileMode(e, 0600); }},
      {"read-only", false, [](const QString& e) { return FileSetAttr(e, faReadOnly, false); }},
      {"owner", false, [](const QString& e) { return TOpenEntry(e).SetOwner(65534, 65534); }},
      {"times", false, [&](const QString& e) { return TOpenEntry(e).SetTimes(times); }},
      {"attribute", false, [](const QString& e) { return TOpenEntry(e).SetXattr("user.tag", "x", 1); }},
      {"attribute removed", false, [](const QString& e) { return TOpenEntry(e).RemoveXattr("user.keep"); }},
      {"copied folder", true, [](const QString& e) {
         // The copy's folder is made, then given the source's mode.
         const QString source = e + QStringLiteral(".source");
         ::mkdir(EncodeFileName(source).constData(), 0750);
         ::rmdir(EncodeFileName(e).constData());
         return ShellItemCopy(source, e, true);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TTempDir tmp;
    // The root-only entry, open to all so that any change shows.
    const QString secret = tmp.file(QStringLiteral("secret"));
    const QString entry = tmp.file(QStringLiteral("entry")), link = tmp.file(QStringLiteral("link"));
    if (row.folder) {
      ASSERT_EQ(::mkdir(EncodeFileName(secret).constData(), 0777), 0);
      ASSERT_EQ(::mkdir(EncodeFileName(entry).constData(), 0755), 0);
    } else {
      tmp.write(QStringLiteral("secret"), "root only");
      tmp.write(QStringLiteral("entry"), "hers");
    }
    ASSERT_EQ(::chmod(EncodeFileName(secret).constData(), 0777), 0);
    for (const QString& path : {secret, entry})
      ASSERT_EQ(::setxattr(EncodeFileName(path).constData(), "user.keep", "k", 1, 0), 0)
          << "the test folder's file system needs user extended attributes";
    ASSERT_EQ(::symlink(EncodeFileName(secret).constData(), EncodeFileName(link).constData()), 0);
    const QByteArray secretBefore = Fingerprint(secret), entryBefore = Fingerprint(entry);

    swapEntry = EncodeFileName(entry);
    swapLink = EncodeFileName(link);
    swaps = 0;
    SetEntryChangeHook(&ExchangeOnce);
    const int result = row.call(entry);
    SetEntryChangeHook(nullptr);

    EXPECT_EQ(swaps, 1) << "the hook ran between the check and the change";
    EXPECT_EQ(Fingerprint(secret), secretBefore);
    // The entry checked, now at the link's name, took the change.
    EXPECT_EQ(result, 0);
    EXPECT_NE(Fingerprint(link), entryBefore);
  }
}

}  // namespace
