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
// The same rules with another delimiter and quote character (the class
// library's delimited text; blanks still end an unquoted item).
QStringList DelimitedTextToList(const QString& text, QChar delimiter, QChar quote);
QString ListToDelimitedText(const QStringList& items, QChar delimiter, QChar quote);
// A comma text sorted case-insensitively, duplicates dropped.
QString SortCommaText(const QString& s);
// The items joined with CR LF; an empty first item is dropped and not counted.
void CommaTextToLinesCount(const QString& s, QString& lines, int& count);
void CommaTextToLines(const QString& s, QString& lines);
// The item of a plain comma list (no quotes) holding the character at 1-based
// Pos (0: the first item).
QString CommaItemAt(const QString& text, int pos);
