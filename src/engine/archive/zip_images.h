#pragma once
// Icon sets: zip archives of SVG images ("ok.svg") that replace the images
// built into the windows when an icon style other than "none" is chosen.
// Each archive is read once, at start-up, and its images are kept in memory.
// Interface thread only (extraction pumps the run host).
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TZipImages {
 public:
  QString ImgGroup;
  // False when the archive could not be read; it then holds no images.
  bool Loaded = false;

  // The SVG of the image IconName (entry IconName + ".svg", ignoring case);
  // false when the set has none.
  bool FindImage(const QString& iconName, QByteArray& svg) const;
  int ImageCount() const { return int(images_.size()); }

 private:
  friend class TZipImageCollection;
  QHash<QString, QByteArray> images_;  // by lower-cased entry name
};

class TZipImageCollection {
 public:
  // Archives and images beyond these sizes are not icon sets.
  static constexpr qint64 kMaxArchiveSize = qint64(64) << 20;
  static constexpr qint64 kMaxImageSize = qint64(4) << 20;

  // nullptr when ZipName does not exist. Otherwise adds an item for AImgGroup
  // holding the archive's SVG entries. An archive that cannot be read, and an
  // entry that cannot be extracted, are skipped and logged (qWarning).
  TZipImages* AddZipImages(const QString& aImgGroup, const QString& aZipName);
  // The first item of that group (ignoring case); nullptr when there is none.
  const TZipImages* GetZipImages(const QString& aImgGroup) const;
  int Count() const { return int(items_.size()); }
  void Clear() { items_.clear(); }

 private:
  std::vector<std::unique_ptr<TZipImages>> items_;
};

// The loaded icon sets of the program.
extern TZipImageCollection IconImages;

// Stores IconDir, reads the icon style from Args (the command line without
// the program) and loads the set of "default", then of each of Groups.
void LoadIconSets(const QString& iconDir, const QStringList& groups, const QStringList& args);
void FreeIconSets();
