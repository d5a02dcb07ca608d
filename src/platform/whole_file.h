#pragma once
// Reading small files (settings and task files) as a whole, on byte-preserving
// names; ReplaceFileBytes (replace_file.h) writes them. Callable from any thread.
#include <QByteArray>
#include <QString>

// Reads the whole file into Data. Returns a Windows code; 0 = success,
// 2 when the file does not exist.
int ReadFileBytes(const QString& path, QByteArray& data);
