#pragma once
// What a synchronisation of one entry would delete because the sources are
// gone, counted before anything is deleted: a source that lost most of its
// files (an emptied or half-mounted folder) must not take the backup with it.
// Main thread; only lists the destination, never follows a link.
#include <QString>
#include <QStringList>
#include <cstdint>

class TBackupForm;
class TDestFiles;
class TExtensionList;

struct TSyncForecast {
  int Files = 0;    // destination files synchronisation examines
  int Deletes = 0;  // of them, those it deletes because their source is gone
};

// Source and Dest with a trailing "/"; folders of security copies are left
// out, and so are Inner, the destination folders of other entries inside Dest
// (below it, trailing "/"). Files gives the source's names their destination form.
TSyncForecast ForecastSync(const QString& source, const QString& dest, const TExtensionList& entry,
                           const TBackupForm& form, const TDestFiles& files, const QStringList& inner = {});
