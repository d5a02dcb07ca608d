#pragma once
// The user's and the computer's well-known folders, taken from the XDG base
// directories ($XDG_CONFIG_HOME, $XDG_DATA_HOME, $XDG_CONFIG_DIRS) and the XDG
// user directories ($XDG_CONFIG_HOME/user-dirs.dirs).
//
// Every getter returns an absolute folder without trailing "/", or an empty text
// when the folder cannot be determined (no usable home folder, a relative
// setting, a folder Linux has no counterpart for). No getter ever falls back to
// "/". The environment and user-dirs.dirs are read on every call; thread-safe as
// long as nobody changes the environment meanwhile. Nothing is created.
#include <QString>

// Identifiers of the known folders (the Windows FOLDERID_ names).
enum TKnownFolderId {
  FOLDERID_Documents,             // XDG_DOCUMENTS_DIR, default ~/Documents
  FOLDERID_RoamingAppData,        // $XDG_CONFIG_HOME, default ~/.config
  FOLDERID_LocalAppData,          // $XDG_DATA_HOME, default ~/.local/share
  FOLDERID_Profile,               // $HOME when absolute, else the password database's entry
  FOLDERID_Pictures,              // XDG_PICTURES_DIR, default ~/Pictures
  FOLDERID_Videos,                // XDG_VIDEOS_DIR, default ~/Videos
  FOLDERID_Music,                 // XDG_MUSIC_DIR, default ~/Music
  FOLDERID_Desktop,               // XDG_DESKTOP_DIR, default ~/Desktop
  FOLDERID_Downloads,             // XDG_DOWNLOAD_DIR, default ~/Downloads
  FOLDERID_Startup,               // $XDG_CONFIG_HOME/autostart
  FOLDERID_Favorites,             // no counterpart: always empty
  FOLDERID_ProgramData,           // first of $XDG_CONFIG_DIRS, default /etc/xdg
  FOLDERID_ProgramFiles,          // /usr/bin
  FOLDERID_ProgramFilesCommon,    // /usr/lib
  FOLDERID_ProgramFilesX86,       // as FOLDERID_ProgramFiles
  FOLDERID_ProgramFilesCommonX86, // as FOLDERID_ProgramFilesCommon
};

// The CSIDL numbers callers use for the same folders; others give an empty text.
enum : int {
  CSIDL_DESKTOP = 0,
  CSIDL_PERSONAL = 5,
  CSIDL_FAVORITES = 6,
  CSIDL_STARTUP = 7,
  CSIDL_MYMUSIC = 13,
  CSIDL_MYVIDEO = 14,
  CSIDL_DESKTOPDIRECTORY = 16,
  CSIDL_APPDATA = 26,
  CSIDL_LOCAL_APPDATA = 28,
  CSIDL_COMMON_APPDATA = 35,
  CSIDL_PROGRAM_FILES = 38,
  CSIDL_MYPICTURES = 39,
  CSIDL_PROFILE = 40,
  CSIDL_PROGRAM_FILESX86 = 42,
  CSIDL_PROGRAM_FILES_COMMON = 43,
  CSIDL_PROGRAM_FILES_COMMONX86 = 44,
};

QString GetKnownFolderPath(TKnownFolderId id);
QString GetSpecialFolderPath(int csidl);

QString GetDocumentsDir();
QString GetRoamingAppDataDir();
QString GetPicturesDir();
QString GetVideosDir();
QString GetMusicDir();
QString GetDesktopDir();
QString GetDownloadsDir();
QString GetStartupDir();
QString GetFavoritesDir();
QString GetCommonAppDataDir();

// Program folders by mode (only the low seven bits count; above 5 = mode 0):
// 0 programs, 1 common files, 2 and 4 programs, 3 and 5 common files. Modes 2 to 5
// first read the environment variable "ProgramFiles(x86)", "CommonProgramFiles(x86)",
// "ProgramW6432" or "CommonProgramW6432" and return its value when it is set.
QString GetProgramFilesDir(int mode);
