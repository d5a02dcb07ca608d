#pragma once
// A borderless popup list that drops out of a button: a click on an entry
// tells the owner the entry's value and closes the popup; a click anywhere
// else closes it without a choice. Shown without a modal loop. The list is
// "lbSelect", sorted unless Sorted is switched off. Interface thread only.
#include <QColor>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QListWidget;

class TListSelectDialog : public QWidget {
 public:
  explicit TListSelectDialog(QWidget* parent = nullptr);

  void Clear();
  // A copy of the texts and values; with AIndex >= 0 that entry becomes current.
  void Assign(const QStringList& aItems, const QList<int>& values, int aIndex);
  void AddList(const QStringList& aItems, const QString& prefix);  // values 0
  // The value is the row at which the text was inserted.
  void Add(const QString& aItem);
  void AddItem(const QString& aItem, int aIndex);
  QString GetItem(int index) const;
  int Count() const;

  void SetBakColor(const QColor& color);
  void SetSorted(bool sorted);
  // The wished client width (0: as wide as the entries need).
  void SetWishedWidth(int width) { FWidth = width; }
  std::function<void(int)> OnSelect;

  // Sizes, places and shows the popup; nothing for an empty list.
  void ShowList(QPoint aPos, int aHeight);

 private:
  QListWidget* lbSelect;
  int FWidth = 0;
};
