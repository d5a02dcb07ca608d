#pragma once
// The few direct file-system queries every layer needs, on byte-preserving names.
// Everything richer (attributes, listings, copies) lives in its own module.
#include <sys/stat.h>

#include <QString>

// A share name ("//server/share/...", "smb://server/share/..."): never a local
// path. The calls of this layer that take a name refuse one with 53 (network
// path not found; errno ENONET), so it never reaches the root file system;
// the long-path wrappers resolve it to its mounted folder first.
bool IsNetworkName(const QString& path);
bool IsNetworkName(const QByteArray& path);

// Every name here is resolved as TPathAt says (platform/path_at.h): below a
// confined tree no link is followed, and a path of any length is reached.

// stat (FollowLinks) or lstat of Path; returns a Windows code, 0 = success.
int StatPath(const QString& path, struct stat& st, bool followLinks = true);
// fstat of an open file; a Windows code.
int StatHandle(int fd, struct stat& st);
// What a file that is neither a regular file, a folder nor a link is, for
// the log ("named pipe", "socket", "device"); empty for those three.
QString SpecialFileKind(const struct stat& st);
// True when everyone may pass through every folder from the root down to
// Dir (execute bit for others, links followed): a file there is as open as
// its own mode says, else to no one but its owner.
bool EveryoneMayPass(const QString& dir);
bool PathExists(const QString& path);        // anything, a dangling link included
bool FileExists(const QString& path);        // not a folder (links followed)
bool DirectoryExists(const QString& path);   // a folder (links followed)

// What ForceDirectories does with a link where a folder belongs in a confined tree.
enum class TLinkAtFolder {
  Replace,  // deleted, and the folder made in its place
  Refuse,   // kept: the call fails with 1921 (ERROR_CANT_RESOLVE_FILENAME)
};
// Creates Dir with every missing parent (Mode before the umask; ParentMode for
// the parents); true when Dir is a folder afterwards. In a confined tree a link
// where a folder belongs is treated as Links says. On failure the thread's
// last Windows error tells why.
bool ForceDirectories(const QString& dir, unsigned mode, unsigned parentMode,
                      TLinkAtFolder links = TLinkAtFolder::Replace);
inline bool ForceDirectories(const QString& dir, unsigned mode = 0777) { return ForceDirectories(dir, mode, mode); }
// Gives the file or folder Path (never a link followed) the permission bits
// Mode when it has others; a Windows code, 0 = success.
int SetPathMode(const QString& path, unsigned mode);
// Clears the permission bits of the file Path (never a link followed) that
// Allowed does not hold; a Windows code, 0 = success.
int NarrowFileMode(const QString& path, unsigned allowed);
// unlink / rmdir; a Windows code, 0 = success.
int DeleteFilePath(const QString& path);
int RemoveDirectoryPath(const QString& dir);
// The working folder (getcwd) as a byte-preserving name; empty when unknown.
QString GetCurrentDir();

// Reads a whole small file (settings, /proc entries) by its byte path. Returns a Windows
// code: ERROR_FILE_TOO_LARGE when it holds more than MaxSize bytes (a larger size
// is refused before anything is read), ERROR_OPEN_FAILED
// for a pipe, socket or device (never waited on), ERROR_ACCESS_DENIED for a folder.
// Without FollowLink a symbolic link at Path is not followed: ERROR_STOPPED_ON_SYMLINK.
int ReadSmallFile(const QString& path, QByteArray& data, qsizetype maxSize = 1 << 20, bool followLink = true);

// The running program's file (/proc/self/exe); empty when it cannot be read.
QString GetProgramFilePath();

// rename that never replaces an existing To: 0, or -1 with errno (EEXIST when To exists).
// Where the file system lacks RENAME_NOREPLACE a file moves by link and unlink.
// On ext without a journal a file that is no folder keeps a name at every
// moment a power cut may fall on: To is linked and on the disk before From
// goes, and From's removal is flushed (without FlushSource it is left to the
// scope of TDurableDeletions, src/platform/durable_delete.h).
int RenameNoReplace(const QByteArray& from, const QByteArray& to, bool flushSource = true);
// The same between names relative to open folders (AT_FDCWD: paths).
int RenameNoReplaceAt(int fromDir, const char* from, int toDir, const char* to);
