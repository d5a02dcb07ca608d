#include "run/run_work_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/path_utils.h"
#include "platform/file_find.h"
#include "platform/posix_file.h"
#include "platform/private_folders.h"
#include "platform/win_errors.h"
#include "program/program_folders.h"

TRunWorkDir::~TRunWorkDir() { Remove(); }

int TRunWorkDir::Create(const QString& base) {
  Remove();
  QString folder = AddTrailingDelimiter(base);
  // In a folder that others may write to (as /tmp) the run folders go into
  // this user's own private folder there: its sweep never meets another
  // user's folders, nor they ours.
  struct stat st;
  if (StatPath(folder, st, true) != 0 || st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH))) {
    folder = OwnTempFolder(folder);
    if (folder.isEmpty()) return ERROR_ACCESS_DENIED;
  }
  const QString prefix = QStringLiteral("run-");
  QString name;
  const int code = CreateHeldUniqueDir(folder, prefix, name, held_);
  if (code != 0) return code;
  path_ = name + u'/';
  if (const int fd = ::fcntl(held_, F_DUPFD_CLOEXEC, 0); fd >= 0) tree_.Open(name, fd);
  // Runs that were killed left their folders; the running ones hold theirs.
  RemoveUnheldDirs(folder, prefix);
  return 0;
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
  tree_.Close();
  RemoveHeldDir(path_, held_);
  path_.clear();
  if (held_ >= 0) ::close(held_);
  held_ = -1;
}
