#pragma once
// Creating a file for writing, as CreateFile with CREATE_ALWAYS / CREATE_NEW.
#include <QString>

// Creates Path for writing: replaced when Overwrite, else failing with 80
// when it exists. Returns the descriptor (close-on-exec) or -1 with the last
// Windows error set. WriteThrough asks for synchronous data writes.
int CreateFileHandle(const QString& path, bool overwrite, bool writeThrough = false);
