#pragma once
// The names of our own temporary files and folders: ".vaultkeep-" [purpose
// "-"] six letters or digits ".tmp", random, except that in the guard's form
// (no purpose) the last three follow from the first three: such a seal tells
// a name we made from one a user chose, bar one in 238,328. A name of the
// guard's form that a run records is removed by a later run should the run
// be cut off before it is gone (platform/leftover_temps.h). Any thread.
#include <sys/stat.h>

#include <QByteArray>
#include <QString>

// Six random letters and digits, drawn anew in a forked child.
QByteArray RandomTag();
// Six random letters and digits, for a name of our own that nobody else takes.
QString UniqueNameTag();
// A new name of our form with Purpose (lower-case letters; empty: the
// guard's form), not yet taken or recorded.
QByteArray NewTempName(const QByteArray& purpose = {});

// Whether Name has our form, with or without a purpose.
bool IsOurTempName(const QByteArray& name);
// Whether Name (a file name without folder) has the form of the guard's
// temporary files: ".vaultkeep-" six letters or digits ".tmp".
bool IsTempFileName(const QByteArray& name);
// IsTempFileName with the seal NewTempName gives the guard's names.
bool IsSealedTempName(const QByteArray& name);

// A free name beside Target of the guard's own form (".vaultkeep-XXXXXX.tmp"),
// for a complete file on its way to Target, recorded as the guard's own
// are: should a run be killed before it gets there, the next run removes it.
QString TempNameBeside(const QString& target);
// Gives the file Fd (its status St) a new name of the guard's form in the
// folder Dir (Name receives it) and records it; an errno.
int LinkTempName(int dir, int fd, const struct stat& st, QByteArray& name);
