#pragma once
// Reading and replacing small files (settings and task files) as a whole, on
// byte-preserving names. Plain functions without state; callable from any thread.
#include <QByteArray>
#include <QString>

// Reads the whole file into Data. Returns a Windows code; 0 = success,
// 2 when the file does not exist.
int ReadFileBytes(const QString& path, QByteArray& data);

// Replaces the contents of Path with Data in one step: writes a temporary file
// beside it, flushes it to disk and renames it over Path. On failure the
// temporary file is removed and Path is left as it was. An existing file keeps
// its permission bits (and its owner when running as root); a symbolic link is
// followed, so the file it points to is replaced and the link stays.
// Returns a Windows code; 0 = success.
int ReplaceFileBytes(const QString& path, const QByteArray& data);
