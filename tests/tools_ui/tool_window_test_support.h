#pragma once
// What the tool window tests share: children by object name, and answers to
// the file and folder choosers the windows open.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QWidget>

#include "widgets/widget_test_support.h"

// The child named Name; a failure when there is none.
template <typename T = QWidget>
T* Child(QWidget* w, const char* name) {
  T* c = w->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(c, nullptr) << name;
  return c;
}

inline void Click(QWidget* w, const char* name) { Child<QAbstractButton>(w, name)->click(); }
// A click that takes the way of the window system's input into its window, so
// that Qt's modal blocking applies (QAbstractButton::click goes around it).
inline void SystemClick(QWidget* w) {
  QWidget* top = w->window();
  QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, w->mapTo(top, w->rect().center()));
}
inline bool Checked(QWidget* w, const char* name) { return Child<QAbstractButton>(w, name)->isChecked(); }
inline bool Shown(QWidget* w, const char* name) { return Child<QWidget>(w, name)->isVisible(); }

// Answers the next file chooser named Chooser with File.
inline void ChooseFile(const char* chooser, const QString& file) {
  OnNextModal(QString::fromLatin1(chooser), [file](QWidget* w) {
    auto* d = static_cast<QFileDialog*>(w);
    d->selectFile(file);
    static_cast<QDialog*>(d)->accept();
  });
}

// Answers the next folder chooser with Dir.
inline void ChooseFolder(const QString& dir) {
  OnNextModal(QStringLiteral("ShellDirDialog"), [dir](QWidget* w) {
    auto* edit = w->findChild<QComboBox*>(QStringLiteral("cbxSelectedDir"))->lineEdit();
    edit->setText(dir);
    QTest::keyClick(w, Qt::Key_Return);
  });
}
