#include "backup/sync_forecast.h"

#include <QStringList>

#include "backup/backup_form.h"
#include "backup/sync_local.h"
#include "foundation/file_ops.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "platform/path_at.h"
#include "platform/posix_file.h"
#include "run/dest_bookkeeping.h"
#include "run/dest_files.h"

namespace {

// Calls Visit(name, isFolder) for each entry of Dir; a link is never a folder here.
template <typename F>
void ListEntries(const QString& dir, F visit) {
  TSearchRec sr;
  int code = FindFirstXL(dir + QStringLiteral("*.*"), faAnyFile, sr);
  while (code == 0) {
    if (sr.Name != QLatin1String(".") && sr.Name != QLatin1String(".."))
      if (!visit(sr.Name, (sr.Attr & faDirectory) && !(sr.Attr & faSymLink))) break;
    code = FindNext(sr);
  }
  FindClose(sr);
}

bool SecurityFolder(const QString& name, const TBackupForm& form) {
  const TTaskSync& sy = form.Task.Sync;
  auto matches = [&](const QString& prefix) { return !prefix.isEmpty() && MatchesMask(name, prefix + u'*'); };
  return (sy.BakFiles && matches(sy.BakSec.DirPrefix)) || (sy.SyncFiles && matches(sy.SyncSec.DirPrefix));
}

// S: the source folder of SubPath, whose names Files gives their destination form.
void Forecast(const QString& s, const QString& dest, const QString& subPath, const TExtensionList& entry,
              const TBackupForm& form, const TDestFiles& files, const QStringList& inner, TSyncForecast& f) {
  const TSourceNames names(s, files);
  QStringList fileNames;
  ListEntries(dest + subPath, [&](const QString& name, bool folder) {
    if (folder) {
      if (!SecurityFolder(name, form) && InnerDestOf(inner, subPath + name + u'/') != TInnerDest::Is)
        Forecast(s + names.Of(name) + u'/', dest, subPath + name + u'/', entry, form, files, inner, f);
      return true;
    }
    if (!IsSpecialDestFile(subPath.isEmpty(), name) && !IsLinkInfoFile(name)) fileNames << name;
    return true;
  });
  // The source's names resolve through its folder, opened once.
  const TFolderScope sourceScope(s);
  for (const QString& name : fileNames) {
    ++f.Files;
    // Judged as the synchronisation judges it: a security copy of a file
    // that stays, stays too.
    TSyncDestName n = SyncSourceName(dest + subPath, name, form, true);
    n.N = names.Of(n.N);
    if (!PathExists(s + n.N) && !PathExists(s + names.Of(name)) && SyncDeletes(n, s, subPath, entry, form, true))
      ++f.Deletes;
  }
}

}  // namespace

TSyncForecast ForecastSync(const QString& source, const QString& dest, const TExtensionList& entry,
                           const TBackupForm& form, const TDestFiles& files, const QStringList& inner) {
  TSyncForecast f;
  Forecast(AddTrailingDelimiter(source), AddTrailingDelimiter(dest), QString(), entry, form, files, inner, f);
  return f;
}
