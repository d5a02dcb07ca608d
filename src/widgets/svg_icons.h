#pragma once
// A window's image lists: named SVG images, built into the program
// (resources/icons) and replaced by the icon sets of the chosen style.
// Interface thread only.
#include <QByteArray>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <vector>

class TSVGIconItems {
 public:
  struct TItem {
    QString IconName;
    QByteArray Svg;
  };
  // Images of the built-in set with these names (an unknown name gets an empty image).
  explicit TSVGIconItems(const QStringList& iconNames);

  int Count() const { return int(items_.size()); }
  const TItem& Item(int index) const { return items_[size_t(index)]; }
  int IndexOf(const QString& iconName) const;  // ignoring case; -1 when none
  void SetSvg(int index, const QByteArray& svg) { items_[size_t(index)].Svg = svg; }
  // The image in the usual sizes (Qt scales it to the screen), "currentColor"
  // in the active look's button text colour; a null icon for an unknown name
  // or an image that does not render.
  QIcon Icon(const QString& iconName) const;

 private:
  std::vector<TItem> items_;
};

// The SVG of a built-in image; empty when there is none.
QByteArray BuiltinSvg(const QString& iconName);

// LoadSvgIconsFromGroup with the group "default".
void LoadSvgIcons(std::initializer_list<TSVGIconItems*> collections);
// With an icon style other than "none", replaces each image whose name the
// group's icon set holds; the others keep their built-in image. An empty
// Group means "default".
void LoadSvgIconsFromGroup(const QString& group, std::initializer_list<TSVGIconItems*> collections);
