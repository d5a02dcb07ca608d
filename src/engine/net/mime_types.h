#pragma once
// MIME types by file extension: the system's /etc/mime.types, with a small
// built-in table for what it lacks. Thread-safe; the file is read once.
#include <QHash>
#include <QString>

// The type registered for the extension of FileName (case-insensitive);
// "application/octet-stream" when none is.
QString MimeTypeForFile(const QString& fileName);

// Extension (lower case, without dot) to type, from "type ext ext ..." lines
// with "#" comments, as in mime.types; the first line naming an extension wins.
using TMimeTypeTable = QHash<QString, QString>;
TMimeTypeTable ParseMimeTypes(const QByteArray& text);
