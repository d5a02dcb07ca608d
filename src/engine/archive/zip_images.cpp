/*
 * Fills the global IconImages with SVG data taken from zip archives and then answers lookups from
 * memory alone. LoadIconSets empties the collection and loads the default set before the groups'
 * sets. The zip reader exists only inside AddZipImages, so no archive stays open afterwards. A bad
 * image costs that image, a bad archive its whole set.
 */
#include "engine/archive/zip_images.h"

#include <QtGlobal>

#include "engine/archive/zip_read.h"
#include "engine/capped_stream.h"
#include "foundation/icon_style.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/stream.h"

TZipImageCollection IconImages;

bool TZipImages::FindImage(const QString& iconName, QByteArray& svg) const {
  const auto it = images_.constFind((iconName + QStringLiteral(".svg")).toLower());
  if (it == images_.constEnd()) return false;
  svg = it.value();
  return true;
}

TZipImages* TZipImageCollection::AddZipImages(const QString& aImgGroup, const QString& aZipName) {
  if (!FileExistsXL(aZipName)) return nullptr;
  auto item = std::make_unique<TZipImages>();
  item->ImgGroup = aImgGroup;
  try {
    if (FileSizeXL(aZipName) > kMaxArchiveSize) throw EReadError("the file is too large");
    TZipRead zip(aZipName, QByteArray());
    zip.ReadDirectory();
    const TZipEntryList& list = zip.Directory();
    for (int i = 0; i < list.Count(); ++i) {
      const QString name = list.Name(i);
      if (!name.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) continue;
      const QString key = ExtractFileName(name).toLower();
      // The key drops the folder and the case, so "a/OK.svg" and "b/ok.svg" share "ok.svg"; the
      // first one extracted successfully wins.
      if (item->images_.contains(key)) continue;
      auto data = std::make_unique<TMemoryStream>();
      // The capped stream takes over the memory stream, so this pointer is valid only while capped
      // lives.
      TMemoryStream* memory = data.get();
      TCappedStream capped(std::move(data), kMaxImageSize);
      try {
        // The size in the header is checked before unpacking; the cap catches data that turns out
        // longer than declared.
        if (list.Header(i).USize > kMaxImageSize) throw EReadError("the image is too large");
        zip.ExtractToStream(i, capped);
        if (capped.Exceeded()) throw EReadError("the image is too large");
        item->images_.insert(key, memory->Data());
      } catch (const std::exception& e) {
        qWarning("Icon set \"%s\": skipping \"%s\": %s", qUtf8Printable(aZipName), qUtf8Printable(name), e.what());
      }
    }
    item->Loaded = true;
  } catch (const EZipError& e) {
    item->images_.clear();
    qWarning("Icon set \"%s\" is skipped: %s %s", qUtf8Printable(aZipName), qUtf8Printable(e.Message()),
             qUtf8Printable(e.SysErrorMsg));
  } catch (const std::exception& e) {
    item->images_.clear();
    qWarning("Icon set \"%s\" is skipped: %s", qUtf8Printable(aZipName), e.what());
  }
  // A failed archive is added too, empty and with Loaded false. The returned pointer survives
  // later additions, but not Clear.
  items_.push_back(std::move(item));
  return items_.back().get();
}

const TZipImages* TZipImageCollection::GetZipImages(const QString& aImgGroup) const {
  for (const auto& item : items_)
    if (item->ImgGroup.compare(aImgGroup, Qt::CaseInsensitive) == 0) return item.get();
  return nullptr;
}

void LoadIconSets(const QString& iconDir, const QStringList& groups, const QStringList& args) {
  IconDir = iconDir;
  IconStyleIndex = ReadIconStyle(args);
  IconImages.Clear();
  IconImages.AddZipImages(QStringLiteral("default"), IconSetFileName(QStringLiteral("default")));
  for (const QString& group : groups) IconImages.AddZipImages(group, IconSetFileName(group));
}

void FreeIconSets() { IconImages.Clear(); }
