/*
 * Keeps named SVG images in memory and renders them to icons on request. A list is filled from the
 * program's resources when constructed, and the load functions may then replace single images from
 * an icon set. Icon renders whatever the list holds at that moment in the current palette's
 * colour, so an icon fetched earlier does not follow a later replacement or change of look and has
 * to be fetched again.
 */
#include "widgets/svg_icons.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSvgRenderer>

#include "engine/archive/zip_images.h"
#include "foundation/icon_style.h"

namespace {

// Line images drawn in "currentColor" take the text colour of the look, so
// that they show on a light and on a dark button alike.
QIcon RenderIcon(const QByteArray& svg) {
  QByteArray inked = svg;
  inked.replace("currentColor", QApplication::palette().color(QPalette::ButtonText).name().toLatin1());
  QSvgRenderer renderer(inked);
  if (!renderer.isValid()) return QIcon();
  QIcon icon;
  for (int size : {16, 24, 32, 48}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    // Painting has to end before the pixmap is handed to the icon.
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace

QByteArray BuiltinSvg(const QString& iconName) {
  // Resource names are ours: a name with a path in it is no image.
  if (iconName.isEmpty() || iconName.contains(u'/')) return QByteArray();
  // Resource names are lower case, so "Save" finds ":/icons/save.svg".
  QFile file(QStringLiteral(":/icons/") + iconName.toLower() + QStringLiteral(".svg"));
  if (!file.open(QIODevice::ReadOnly)) return QByteArray();
  return file.readAll();
}

TSVGIconItems::TSVGIconItems(const QStringList& iconNames) {
  // A name without an image still gets its entry, so indexes match the order of iconNames.
  for (const QString& name : iconNames) items_.push_back({name, BuiltinSvg(name)});
}

int TSVGIconItems::IndexOf(const QString& iconName) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[size_t(i)].IconName.compare(iconName, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

QIcon TSVGIconItems::Icon(const QString& iconName) const {
  const int index = IndexOf(iconName);
  return index < 0 ? QIcon() : RenderIcon(items_[size_t(index)].Svg);
}

void LoadSvgIcons(std::initializer_list<TSVGIconItems*> collections) {
  LoadSvgIconsFromGroup(QStringLiteral("default"), collections);
}

void LoadSvgIconsFromGroup(const QString& group, std::initializer_list<TSVGIconItems*> collections) {
  if (GetIconStyle() == 0) return;
  const TZipImages* set = IconImages.GetZipImages(group.isEmpty() ? QStringLiteral("default") : group);
  if (!set) return;
  for (TSVGIconItems* list : collections) {
    if (!list) continue;
    for (int i = 0; i < list->Count(); ++i) {
      QByteArray svg;
      if (set->FindImage(list->Item(i).IconName, svg)) list->SetSvg(i, svg);
    }
  }
}
