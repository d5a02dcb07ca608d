#pragma once
// The icon style: 0 "none" keeps the images built into the program, 1 "plain"
// replaces them with the images of the icon sets (zip files named
// <group>-<style>.zip in the icon folder). Chosen by /design:name, else by
// [Config] IconStyle of the configuration file. Interface thread only.
#include <QString>
#include <QStringList>

inline constexpr int kIconStyleCount = 2;
extern const char* const IconStyleNames[kIconStyleCount];

// Folder of the icon sets, relative to the program folder unless absolute.
extern QString IconDir;
extern unsigned char IconStyleIndex;
// 0: the configuration file has no IconStyle entry; 1: default or the
// configuration file; 2: the command line.
extern unsigned char IconStyleSource;

// The style after the rules above (Args: the command line without the
// program); sets IconStyleSource. An IconStyle entry out of range gives 0.
unsigned char ReadIconStyle(const QStringList& args);
unsigned char GetIconStyle();
unsigned char GetIconStyleSource();
// The icon set of Group for the style in use: IconDir made absolute against
// the program folder, "/", group, "-", style name, ".zip".
QString IconSetFileName(const QString& group);
