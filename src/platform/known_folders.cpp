/*
 * Works out folder paths as bytes from the environment, the password database and user-dirs.dirs,
 * and turns them into QString at the end. GetKnownFolderPath is the centre: GetSpecialFolderPath
 * and the named getters map to its identifiers, and GetProgramFilesDir falls back on it. Below it,
 * an empty QByteArray travels up to mean that the folder cannot be determined, until Text makes it
 * an empty QString. Between UserDirEntry and UserDir, null and empty differ.
 */
#include "platform/known_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <QList>
#include <vector>

#include "platform/name_codec.h"
#include "platform/posix_file.h"

namespace {

// An absolute path without trailing "/"; empty for a relative or empty text and for "/" itself.
QByteArray CleanAbsolute(QByteArray path) {
  // For example "/home/u//" comes back as "/home/u", while "docs" and "///" both come back null.
  if (!path.startsWith('/')) return QByteArray();
  while (path.size() > 1 && path.endsWith('/')) path.chop(1);
  return path == "/" ? QByteArray() : path;
}

QByteArray HomeBytes() {
  QByteArray home = CleanAbsolute(qgetenv("HOME"));
  if (!home.isEmpty()) return home;
  std::vector<char> buf(16384);
  struct passwd pw;
  struct passwd* found = nullptr;
  // A user without an entry leaves found null although the call returns 0. pw_dir points into buf,
  // so the text is copied into a QByteArray before buf goes.
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
    return CleanAbsolute(QByteArray(found->pw_dir));
  return QByteArray();
}

// An XDG base directory: the variable when it holds an absolute path, else home + Fallback.
QByteArray BaseDir(const char* variable, const char* fallback) {
  QByteArray value = CleanAbsolute(qgetenv(variable));
  if (!value.isEmpty()) return value;
  QByteArray home = HomeBytes();
  // Without a home there is no result, since the fallback alone, such as "/.config", would name a
  // folder at the root.
  return home.isEmpty() ? QByteArray() : home + fallback;
}

QByteArray ConfigHome() { return BaseDir("XDG_CONFIG_HOME", "/.config"); }

// The value of Key in user-dirs.dirs: "$HOME/..." or an absolute path in double
// quotes, backslash escapes allowed. Null when the key is absent or unusable.
QByteArray UserDirEntry(const QByteArray& key) {
  QByteArray config = ConfigHome();
  if (config.isEmpty()) return QByteArray();
  QByteArray result;
  QByteArray text;
  ReadSmallFile(DecodeFileName(config + "/user-dirs.dirs"), text);
  for (QByteArray line : text.split('\n')) {
    line = line.trimmed();
    // The "=" is part of the match, so a longer key that begins with this one does not count.
    if (!line.startsWith(key + '=')) continue;
    QByteArray v = line.mid(key.size() + 1);
    if (v.size() < 2 || !v.startsWith('"')) continue;
    QByteArray raw;
    qsizetype i = 1;
    // Starts behind the opening quote. A backslash takes the next byte as it is, so an escaped
    // quote goes into raw and does not end the value.
    for (; i < v.size() && v[i] != '"'; ++i) {
      if (v[i] == '\\' && i + 1 < v.size()) ++i;
      raw += v[i];
    }
    if (i >= v.size()) continue;  // no closing quote
    QByteArray path;
    if (raw == "$HOME" || raw.startsWith("$HOME/")) {
      QByteArray home = HomeBytes();
      if (home.isEmpty()) continue;
      // With home "/home/u", "$HOME/Music" gives "/home/u/Music": mid(5) drops "$HOME" and keeps
      // the slash. Plain "$HOME" gives the home folder itself.
      path = home + raw.mid(5);
    } else if (raw.startsWith('/')) {
      path = raw;
    } else {
      continue;
    }
    // The last valid line wins, as the shell would have it.
    result = CleanAbsolute(path);
    // CleanAbsolute gives null for "/". A non-null value here tells UserDir that the key was set,
    // so it does not put its default in place.
    if (result.isNull()) result = QByteArray("");
  }
  return result;
}

// An XDG user directory; DefaultName below home when user-dirs.dirs does not name it.
QByteArray UserDir(const char* key, const char* defaultName) {
  QByteArray entry = UserDirEntry(key);
  if (!entry.isNull()) return entry;
  QByteArray home = HomeBytes();
  return home.isEmpty() ? QByteArray() : home + '/' + defaultName;
}

QByteArray FirstConfigDir() {
  // Unusable parts are passed over: "etc:/opt/xdg/:/etc/xdg" gives "/opt/xdg".
  for (const QByteArray& d : qgetenv("XDG_CONFIG_DIRS").split(':')) {
    QByteArray c = CleanAbsolute(d);
    if (!c.isEmpty()) return c;
  }
  return "/etc/xdg";
}

QString Text(const QByteArray& path) { return path.isEmpty() ? QString() : DecodeFileName(path); }

}  // namespace

QString GetKnownFolderPath(TKnownFolderId id) {
  switch (id) {
    case FOLDERID_Documents: return Text(UserDir("XDG_DOCUMENTS_DIR", "Documents"));
    case FOLDERID_RoamingAppData: return Text(ConfigHome());
    case FOLDERID_LocalAppData: return Text(BaseDir("XDG_DATA_HOME", "/.local/share"));
    case FOLDERID_Profile: return Text(HomeBytes());
    case FOLDERID_Pictures: return Text(UserDir("XDG_PICTURES_DIR", "Pictures"));
    case FOLDERID_Videos: return Text(UserDir("XDG_VIDEOS_DIR", "Videos"));
    case FOLDERID_Music: return Text(UserDir("XDG_MUSIC_DIR", "Music"));
    case FOLDERID_Desktop: return Text(UserDir("XDG_DESKTOP_DIR", "Desktop"));
    case FOLDERID_Downloads: return Text(UserDir("XDG_DOWNLOAD_DIR", "Downloads"));
    case FOLDERID_Startup: {
      QByteArray c = ConfigHome();
      // Checked before joining, else a missing config folder would turn into "/autostart" at the
      // root.
      return c.isEmpty() ? QString() : Text(c + "/autostart");
    }
    case FOLDERID_Favorites: return QString();
    case FOLDERID_ProgramData: return Text(FirstConfigDir());
    case FOLDERID_ProgramFiles:
    case FOLDERID_ProgramFilesX86: return QStringLiteral("/usr/bin");
    case FOLDERID_ProgramFilesCommon:
    case FOLDERID_ProgramFilesCommonX86: return QStringLiteral("/usr/lib");
  }
  // Reached only by a number outside the enumeration cast to its type.
  return QString();
}

// Translates the number and leaves the lookup to GetKnownFolderPath; both desktop numbers lead to
// the same folder.
QString GetSpecialFolderPath(int csidl) {
  switch (csidl) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY: return GetKnownFolderPath(FOLDERID_Desktop);
    case CSIDL_PERSONAL: return GetKnownFolderPath(FOLDERID_Documents);
    case CSIDL_FAVORITES: return GetKnownFolderPath(FOLDERID_Favorites);
    case CSIDL_STARTUP: return GetKnownFolderPath(FOLDERID_Startup);
    case CSIDL_MYMUSIC: return GetKnownFolderPath(FOLDERID_Music);
    case CSIDL_MYVIDEO: return GetKnownFolderPath(FOLDERID_Videos);
    case CSIDL_APPDATA: return GetKnownFolderPath(FOLDERID_RoamingAppData);
    case CSIDL_LOCAL_APPDATA: return GetKnownFolderPath(FOLDERID_LocalAppData);
    case CSIDL_COMMON_APPDATA: return GetKnownFolderPath(FOLDERID_ProgramData);
    case CSIDL_PROGRAM_FILES: return GetKnownFolderPath(FOLDERID_ProgramFiles);
    case CSIDL_MYPICTURES: return GetKnownFolderPath(FOLDERID_Pictures);
    case CSIDL_PROFILE: return GetKnownFolderPath(FOLDERID_Profile);
    case CSIDL_PROGRAM_FILESX86: return GetKnownFolderPath(FOLDERID_ProgramFilesX86);
    case CSIDL_PROGRAM_FILES_COMMON: return GetKnownFolderPath(FOLDERID_ProgramFilesCommon);
    case CSIDL_PROGRAM_FILES_COMMONX86: return GetKnownFolderPath(FOLDERID_ProgramFilesCommonX86);
    default: return QString();
  }
}

QString GetDocumentsDir() { return GetKnownFolderPath(FOLDERID_Documents); }
QString GetRoamingAppDataDir() { return GetKnownFolderPath(FOLDERID_RoamingAppData); }
QString GetPicturesDir() { return GetKnownFolderPath(FOLDERID_Pictures); }
QString GetVideosDir() { return GetKnownFolderPath(FOLDERID_Videos); }
QString GetMusicDir() { return GetKnownFolderPath(FOLDERID_Music); }
QString GetDesktopDir() { return GetKnownFolderPath(FOLDERID_Desktop); }
QString GetDownloadsDir() { return GetKnownFolderPath(FOLDERID_Downloads); }
QString GetStartupDir() { return GetKnownFolderPath(FOLDERID_Startup); }
QString GetFavoritesDir() { return GetKnownFolderPath(FOLDERID_Favorites); }
QString GetCommonAppDataDir() { return GetKnownFolderPath(FOLDERID_ProgramData); }

QString GetProgramFilesDir(int mode) {
  struct TMode {
    const char* variable;
    TKnownFolderId folder;
  };
  // Indexed by mode, so the order of the rows counts. A null variable means that the environment
  // is not asked.
  static const TMode kModes[] = {
      {nullptr, FOLDERID_ProgramFiles},
      {nullptr, FOLDERID_ProgramFilesCommon},
      {"ProgramFiles(x86)", FOLDERID_ProgramFilesX86},
      {"CommonProgramFiles(x86)", FOLDERID_ProgramFilesCommonX86},
      {"ProgramW6432", FOLDERID_ProgramFiles},
      {"CommonProgramW6432", FOLDERID_ProgramFilesCommon},
  };
  // The mask also makes a negative mode a valid start for the range check: -1 becomes 127 and then
  // 0, while 0x83 becomes 3.
  mode &= 0x7F;
  if (mode > 5) mode = 0;
  const TMode& m = kModes[mode];
  if (m.variable) {
    QByteArray value = qgetenv(m.variable);
    while (value.size() > 1 && value.endsWith('/')) value.chop(1);
    // An unset or empty variable falls through to the row's folder, so mode 3 then gives
    // "/usr/lib".
    if (!value.isEmpty()) return DecodeFileName(value);
  }
  return GetKnownFolderPath(m.folder);
}
