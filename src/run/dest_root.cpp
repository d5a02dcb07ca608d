#include "run/dest_root.h"

#include <sys/stat.h>
#include <unistd.h>

#include "foundation/format.h"
#include "foundation/path_utils.h"
#include "foundation/translation.h"
#include "platform/posix_file.h"
#include "platform/symbolic_links.h"
#include "run/file_system_kind.h"

TDestRootState ReadDestRootState(const QString& root) {
  TDestRootState s;
  s.Path = ExcludeTrailingPathDelimiter(root);
  if (IsSymbolicLink(s.Path) && ReadSymbolicLink(s.Path, s.LinkText) == 0 && s.LinkText.isEmpty())
    s.LinkText = QStringLiteral(".");
  return s;
}

QString DestRootRefusal(const TDestRootState& now, const TDestRootState& last) {
  if (!now.LinkText.isEmpty() && last.Path == now.Path && last.LinkText != now.LinkText)
    return Format(Tr("The destination \"%s\" is a link that was not there at the last run"), {now.Path});
  struct stat st;
  if (StatPath(now.Path, st, true) != 0 || st.st_uid == ::geteuid()) return QString();
  // File systems without owners show the mount's owner for every file.
  const TFileSystem kind = GetFileSystemKind(now.Path);
  if (kind == fsFat || kind == fsExtFat || kind == fsNtfs) return QString();
  return Format(Tr("The destination \"%s\" belongs to another user"), {now.Path});
}
