#include "platform/parent_folder.h"

#include "platform/name_codec.h"
#include "platform/path_at.h"

QByteArray FolderOfPath(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  if (slash < 0) return ".";
  return slash == 0 ? QByteArray("/") : path.left(slash);
}

int OpenFolderOf(const QByteArray& path, QByteArray& name) {
  name = path.mid(path.lastIndexOf('/') + 1);
  return OpenFolderAt(DecodeFileName(FolderOfPath(path)));
}
