#include "backup/run_work_dir.h"

#include "foundation/path_utils.h"
#include "platform/file_find.h"
#include "platform/file_lock.h"
#include "platform/posix_file.h"

TRunWorkDir::~TRunWorkDir() { Remove(); }

int TRunWorkDir::Create(const QString& base) {
  Remove();
  QString name;
  const int code = CreateUniqueDir(AddTrailingDelimiter(base), QStringLiteral("run-"), name);
  if (code == 0) path_ = name + u'/';
  return code;
}

void TRunWorkDir::Remove() {
  if (path_.isEmpty()) return;
  TSearchRec rec;
  if (FindFirst(path_ + u'*', faAnyFile, rec) == 0) {
    do {
      if (rec.Name != QLatin1String(".") && rec.Name != QLatin1String("..")) DeleteFilePath(path_ + rec.Name);
    } while (FindNext(rec) == 0);
    FindClose(rec);
  }
  RemoveDirectoryPath(path_);
  path_.clear();
}
