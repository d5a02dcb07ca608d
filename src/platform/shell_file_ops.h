#pragma once
// The desktop shell's copy, move and delete of one file or folder, in its two
// call forms (the item operation and the older file operation), with the
// shell's flag values. Nobody is asked anything here: what the shell would ask
// about is refused unless a flag answers it beforehand (FOF_NOCONFIRMATION lets
// a copy or move replace an existing target, FOF_NOCONFIRMMKDIR lets it create
// the target's missing folders). Every copied file is written through the
// replace guard, so a failed copy leaves the previous target whole. Deleting
// with FOF_ALLOWUNDO moves the item into the trash (never deleting instead).
// There is no progress window: a title is accepted and not shown. A share name
// ("//server/share/...") reaches its mounted folder; one whose share is not
// mounted gives 53.
// All functions return a Windows code, 0 = success; no state, any thread.
#include <QString>

enum : unsigned {
  FOF_MULTIDESTFILES = 0x1,   // Dest names the target itself, never a folder to copy into
  FOF_SILENT = 0x4,
  FOF_NOCONFIRMATION = 0x10,  // replace existing targets
  FOF_ALLOWUNDO = 0x40,       // delete into the trash
  FOF_FILESONLY = 0x80,       // delete: a folder is refused
  FOF_SIMPLEPROGRESS = 0x100,
  FOF_NOCONFIRMMKDIR = 0x200, // create the target's missing folders
  FOF_NOERRORUI = 0x400,
  FOF_NO_CONNECTED_ELEMENTS = 0x2000,
  FOFX_EARLYFAILURE = 0x100000,
};

// Operations of ShellFileOperation; ShellItemOperation uses 2 and 3 alike.
enum : int { FO_MOVE = 1, FO_COPY = 2, FO_DELETE = 3, FO_RENAME = 4 };

// Copies the open regular file In to Target through the replace guard: the
// data, permission bits and access and modification times (the desktop's
// copy of one file). Target appears only when every byte was read and In did
// not change meanwhile (32 otherwise); without Replace an existing Target
// fails with 80. In is read from its start and stays open.
int CopyOpenFile(int in, const QString& target, bool replace);

// Op 3 deletes Source; Op 2 copies it to Dest, any other Op moves it there.
// Dest is the target's full name; a Dest ending in "/" is the folder the item
// goes into under its own name. A folder is copied with everything below it
// (symbolic links inside it are copied as links); a folder is never copied
// or moved into itself.
int ShellItemOperation(const QString& source, const QString& dest, unsigned flags, int op);
int ShellItemCopy(const QString& source, const QString& dest, bool silent);

// The older form: without FOF_MULTIDESTFILES an existing folder Dest receives
// the item under its own name. FO_RENAME moves within the file system.
int ShellFileOperation(const QString& source, const QString& dest, const QString& title, int func, unsigned flags);
int ShellCopyFiles(const QString& source, const QString& dest, const QString& title, bool silent);
// A folder Source is refused (ERROR_ACCESS_DENIED).
int ShellDeleteFiles(const QString& source, const QString& title, bool allowUndo, bool silent);
// A folder with everything in it, or a file.
int ShellDeleteDir(const QString& source, const QString& title, bool allowUndo, bool silent);
