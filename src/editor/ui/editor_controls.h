#pragma once
// Small helpers of the editor window's pages: a control with its object name,
// and a check state set by the program (no click handler runs).
#include <QAbstractButton>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QString>

template <class T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

inline void Check(QAbstractButton* button, bool on) {
  if (button->isChecked() != on) button->setChecked(on);
}

inline QPushButton* Button(QWidget* parent, const char* name, const char* caption, const char* hint = nullptr) {
  auto* b = Named(new QPushButton(QString::fromUtf8(caption), parent), name);
  if (hint) b->setToolTip(QString::fromUtf8(hint));
  return b;
}

inline QCheckBox* Box(QWidget* parent, const char* name, const char* caption) {
  return Named(new QCheckBox(QString::fromUtf8(caption), parent), name);
}

inline QRadioButton* Radio(QWidget* parent, const char* name, const char* caption) {
  return Named(new QRadioButton(QString::fromUtf8(caption), parent), name);
}
