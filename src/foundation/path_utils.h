#pragma once
// Pure text functions on "/" paths. Paths compare case-sensitively; masks and
// extensions compare case-insensitively. Only NearestExistingDir and
// ExpandRelativePath look at the file system.
#include <QChar>
#include <QString>
#include <initializer_list>

inline constexpr char16_t kPathDelim = u'/';

// A volume-label path: ":" + label + ":" + "/" + path below the mount point.
bool IsVolumeLabelPath(const QString& path);
// "/" for an absolute path, ":label:" for a volume-label path, else empty.
QString ExtractFileDrive(const QString& path);
QString ExtractFilePath(const QString& path);  // with trailing "/"
QString ExtractFileDir(const QString& path);   // without trailing "/" (but "/" stays "/")
QString ExtractFileName(const QString& path);
QString ExtractFileExt(const QString& path);   // with the dot
QString ExtractRelativePath(const QString& baseName, const QString& destName);
QString IncludeTrailingPathDelimiter(const QString& path);
QString ExcludeTrailingPathDelimiter(const QString& path);
bool IsPathDelimiter(const QString& s, qsizetype index);
// Windows-style mask match: "*" and "?", sets like [a-c] and [!a], case-insensitive.
bool MatchesMask(const QString& fileName, const QString& mask);

QString AddTrailingDelimiter(const QString& dir);
bool SameDirPath(const QString& a, const QString& b);
bool SameDirText(const QString& a, const QString& b);
QString GetExtNoDot(const QString& fileName);
QString RemoveFileExt(const QString& fileName);
QString ReplaceFileExt(const QString& fileName, const QString& ext);
QString AddFileExt(const QString& fileName, const QString& ext, int mode);
QString JoinPath(const QString& path, const QString& name);
QString ExpandToDir(const QString& dir, const QString& fileName, const QString& defaultExt);
QString ExpandToDirEx(const QString& dir, const QString& fileName, const QString& defaultExt);
QString InsertBeforeNewExt(const QString& fileName, const QString& text, const QString& ext);
QString InsertBeforeExt(const QString& fileName, const QString& text);
bool MatchesMaskNonEmpty(const QString& mask, const QString& fileName);
QString ShortenPath(const QString& path, int maxLen);
QString ExtractParentDir(const QString& path);
QString ExtractLastDirName(const QString& path);
bool IsInDir(const QString& dir, const QString& path);
bool IsDriveRoot(const QString& path);
bool IsAbsolutePath(const QString& path);
QString MakeRelativePath(const QString& base, const QString& path);
QString MakeAbsolutePath(const QString& base, const QString& path);
// Resolves "." and ".." of Base + Path as text; Path when it is absolute.
QString ExpandRelativePath(const QString& base, const QString& path);
QString CommonPath(const QString& a, const QString& b);
QString NearestExistingDir(const QString& path, const QString& defaultDir);
QString ChangeDriveLetter(const QString& path, const QString& drive);
QString RemoveDrive(const QString& fileName);
// Names may hold any character but "/" and control characters (below 32).
bool IsValidFileName(const QString& name);
QString ReplaceInvalidChars(const QString& name, QChar ch);
bool IsNotDotDirEx(const QString& name, std::initializer_list<QChar> firstChars);
bool IsNotDotDir(const QString& name);
QString UnixPathToDosPath(const QString& path);
QString DosPathToUnixPath(const QString& path);
