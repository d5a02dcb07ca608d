#pragma once
// Placeholders: words between percent signs in names, paths, command lines and
// texts, stored as typed and expanded where they are used. Words are matched
// case-insensitively; every occurrence is replaced. Tables are in replacement
// order; their indices are those the placeholder picker returns.
//
// Dates and times come from Now() (date_time.h), so tests fix them with SetClock.
// Folders are the XDG folders of the known-folder getters and never end with "/";
// a folder that cannot be determined gives an empty value. Any thread.
#include <QString>
#include <QStringView>
#include <array>

// Date, user and computer words of ReplaceDatePlaceholders.
inline constexpr std::array<QStringView, 14> DatePlaceholderNames = {
    u"%date%", u"%yaw%",  u"%dow%",   u"%ldow%",  u"%dnw%",   u"%day%",  u"%week%",
    u"%dom%",  u"%wom%",  u"%month%", u"%lmonth%", u"%year%", u"%user%", u"%computer%"};

// Time and counter words of ReplaceDatePlaceholders. "%d#?%" to "%v#?%" stand for
// the counters %d#N%, %w#N%, %m#N% and %v#N% (cycle length N).
inline constexpr std::array<QStringView, 11> TimePlaceholderNames = {
    u"%time%", u"%hour%",     u"%minute%",       u"%d#?%",   u"%w#?%", u"%m#?%",
    u"%v#?%",  u"%username%", u"%computername%", u"%volume%", u"%mode%"};

// Folder words of ReplaceFolderPlaceholders.
inline constexpr std::array<QStringView, 11> FolderPlaceholderNames = {
    u"%perspath%", u"%apppath%",  u"%profile%",  u"%desktop%",      u"%favorites%", u"%progfiles%",
    u"%progpath%", u"%username%", u"%computername%", u"%user%", u"%computer%"};

// Environment-folder words, replaced after the folder words.
inline constexpr std::array<QStringView, 10> EnvFolderPlaceholderNames = {
    u"%appdata%",      u"%localappdata%",       u"%allusersprofile%",       u"%public%",
    u"%programfiles%", u"%commonprogramfiles%", u"%programfiles(x86)%", u"%commonprogramfiles(x86)%",
    u"%programdata%",  u"%userprofile%"};

// Words of the report mail's subject; the run engine replaces them.
inline constexpr std::array<QStringView, 8> MailPlaceholderNames = {
    u"%taskname%", u"%username%", u"%computername%", u"%start%", u"%end%", u"%duration%", u"%status%", u"%computer%"};

// Words of a portable device's folder, offered by the picker only.
inline constexpr std::array<QStringView, 13> DevicePlaceholderNames = {
    u"%device%", u"%date%", u"%yaw%",  u"%dow%",   u"%ldow%",   u"%dnw%",  u"%day%",
    u"%week%",   u"%dom%",  u"%wom%",  u"%month%", u"%lmonth%", u"%year%"};

// Expands date, time, user, computer and counter words at the current time.
// Counter words are expanded only when Counter > 0; %v#N% cycles Counter. A counter
// word whose cycle length is not a positive integer is removed. "%volume%" and
// "%mode%" are removed (callers that support them replace them first).
QString ReplaceDatePlaceholders(const QString& text, int counter);

// Expands folder words, then environment-folder words.
QString ReplaceFolderPlaceholders(const QString& text);

// Whether the text holds any word ReplaceDatePlaceholders handles.
bool HasDatePlaceholders(const QString& text);

// The leading components of Path in front of the first one holding "%", each
// followed by "/"; Path itself when it holds no "%".
// "/srv/backup/%date%/files" gives "/srv/backup/".
QString PathBeforePlaceholders(const QString& path);
