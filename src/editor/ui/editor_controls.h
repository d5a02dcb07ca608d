#pragma once
// Small helpers of the editor window's pages: a control with its object name,
// and a check state set by the program (no click handler runs).
#include <QAbstractButton>
#include <QString>

template <class T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

inline void Check(QAbstractButton* button, bool on) {
  if (button->isChecked() != on) button->setChecked(on);
}
