/*
 * Chooses the icon style and builds the file name of an icon set from it. ReadIconStyle records
 * the origin of the choice in IconStyleSource but only returns the style; the caller has to store
 * it in IconStyleIndex, which GetIconStyle and IconSetFileName use. ConfigFile must have its final
 * value before ReadIconStyle runs.
 */
#include "foundation/icon_style.h"

#include "foundation/long_path.h"
#include "foundation/mem_ini_file.h"
#include "foundation/path_utils.h"
#include "foundation/program_identity.h"
#include "foundation/stream.h"
#include "foundation/string_utils.h"

const char* const IconStyleNames[kIconStyleCount] = {"none", "plain"};
QString IconDir = QStringLiteral("images");
unsigned char IconStyleIndex = 0;
unsigned char IconStyleSource = 1;

unsigned char ReadIconStyle(const QStringList& args) {
  IconStyleSource = 1;
  int style = 0;
  bool given = false;
  QString design;
  for (const QString& arg : args) {
    if (arg.size() < 2 || (arg[0] != u'/' && arg[0] != u'-')) continue;
    QString value = arg.mid(1);
    if (CutOptionValue(value, QStringLiteral("design"))) {
      design = value;
      given = true;
    }
  }
  if (given) {
    IconStyleSource = 2;
    design = design.toLower();
    // The option may be shortened: "/design:p" matches "plain" and gives 1. A name that matches
    // nothing leaves 0.
    for (int i = 0; i < kIconStyleCount; ++i)
      if (QString::fromLatin1(IconStyleNames[i]).startsWith(design)) style = i;
  } else if (!ConfigFile.isEmpty() && FileExistsXL(ConfigFile)) {
    try {
      TMemIniFile ini(ConfigFile);
      // Only a readable file without the entry gives source 0; a missing or unreadable file leaves
      // it at 1.
      if (!ini.ValueExists(QStringLiteral("Config"), QStringLiteral("IconStyle"))) IconStyleSource = 0;
      style = ini.ReadInteger(QStringLiteral("Config"), QStringLiteral("IconStyle"), 0);
    } catch (const EStreamError&) {
      style = 0;  // unreadable: the built-in images
    }
    if (style < 0 || style >= kIconStyleCount) style = 0;
  }
  return (unsigned char)style;
}

unsigned char GetIconStyle() { return IconStyleIndex; }

unsigned char GetIconStyleSource() { return IconStyleSource; }

QString IconSetFileName(const QString& group) {
  const QString dir = IsAbsolutePath(IconDir) ? IconDir : IncludeTrailingPathDelimiter(ProgramDir) + IconDir;
  // The modulo keeps the index inside IconStyleNames whatever value the global holds. Group "main"
  // with style 1 gives "main-plain.zip".
  return IncludeTrailingPathDelimiter(dir) + group + u'-' + QString::fromLatin1(IconStyleNames[IconStyleIndex % kIconStyleCount]) +
         QStringLiteral(".zip");
}
