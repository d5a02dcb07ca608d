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
