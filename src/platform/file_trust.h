#pragma once
// Whether a file that a run as root acts on (a task file, a program it
// starts) may be trusted: a file that another user owns, or may change, or
// that sits in a folder another user may change, would hand that user root's
// rights at the next run. Thread-safe.
#include <QString>

// 0 when Path (its links resolved) belongs to root or the running user,
// nobody else may write it (mode bits and ACL), and every folder above it
// belongs to one of them and is writable by no one else, or is sticky (its
// entries stay their owners'). Otherwise ERROR_ACCESS_DENIED with Culprit the
// file or folder that another user may change and Owner its owner's name (or
// number). A file that cannot be found gives its Windows code.
int CheckFileTrust(const QString& path, QString& culprit, QString& owner);
