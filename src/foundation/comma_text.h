#pragma once
// The class library's comma text of a string list: items separated by commas,
// an item holding a blank, control character, comma or double quote written in
// double quotes with inner quotes doubled. Reading also ends an unquoted item at
// a blank. No state; any thread.
#include <QString>
#include <QStringList>

QStringList CommaTextToList(const QString& text);
// One empty item gives "\"\"", so it reads back as one item.
QString ListToCommaText(const QStringList& items);
// A comma text sorted case-insensitively, duplicates dropped.
QString SortCommaText(const QString& s);
// The items joined with CR LF; an empty first item is dropped and not counted.
void CommaTextToLinesCount(const QString& s, QString& lines, int& count);
void CommaTextToLines(const QString& s, QString& lines);
