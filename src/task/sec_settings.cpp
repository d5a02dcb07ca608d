/*
 * Converts the settings for security copies between three places: the preferences, the text values
 * of a task file and the fields of TSecSettings. The two Init functions fill a record from the
 * preferences alone, while ReadSecSettingsFromTask lets the task's own values win and falls back
 * to the preferences. MakeBakSuffix and ParseBakSuffix are a pair that packs text, count and age
 * into one string and takes it apart again, so a change to the format has to be made in both.
 */
#include "task/sec_settings.h"

#include "foundation/mem_ini_file.h"
#include "program/vk_settings.h"

namespace {

// Accepts ASCII digits only; QChar::isDigit would also take the digits of other scripts.
bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The flag is needed because toInt returns 0 for unreadable text, which would look like a stored
// 0.
int NumberOr(const QString& text, int def) {
  bool ok;
  int v = text.toInt(&ok);
  return ok ? v : def;
}

}  // namespace

QChar TSecSettings::GetBDateSeparator() {
  const QString code = QStringLiteral("%bdate%");
  const qsizetype at = FileSuffix.indexOf(code, 0, Qt::CaseInsensitive);
  // With "_%bdate%-#" the code is found at 1, so after is 8 and the size 10 exceeds 9: the result
  // is "-". With "_%bdate%-" the size is 9 and the result is QChar(0). When the code is missing,
  // after is meaningless, but the test of at comes first.
  const qsizetype after = at + code.size();
  BDateSeparator = at >= 0 && FileSuffix.size() > after + 1 ? FileSuffix[after] : QChar(0);
  return BDateSeparator;
}

void ReadSecSettingsFromTask(const TMemIniFile& ini, TSecSettings& bak, TSecSettings& sync, const TVkSettings& prefs) {
  const QString global = QStringLiteral("Global");
  const TVkSecCopySettings& p = prefs.SecCopySettings;
  bak.DirMode = sdNone;
  bak.Selection = 0;
  bak.DirPrefix = ini.ReadString(global, QStringLiteral("BakPrefix"), p.BakPrefix) + p.BakSuffix;
  QString suffix = ini.ReadString(global, QStringLiteral("BakSuffix"), p.BakSuffix);
  // Neither the age after "/" nor the count after "#" belongs to the text.
  const qsizetype slash = suffix.indexOf(QLatin1Char('/'));
  // "bak#3/4/2" becomes "bak#3" here and "bak#" after the second cut; "bak/4/2" becomes "bak".
  if (slash >= 0) suffix.truncate(slash);
  const qsizetype hash = suffix.indexOf(QLatin1Char('#'));
  if (hash >= 0) suffix.truncate(hash + 1);
  bak.FileSuffix = suffix;
  sync.DirMode = sdNone;
  sync.Selection = 0;
  // A task file without "SyncPrefix" may name the prefix "DirPrefix".
  const QString syncKey = ini.ValueExists(global, QStringLiteral("SyncPrefix")) ? QStringLiteral("SyncPrefix")
                                                                                : QStringLiteral("DirPrefix");
  sync.DirPrefix = ini.ReadString(global, syncKey, p.SyncPrefix) + p.SyncSuffix;
  sync.FileSuffix = ini.ReadString(global, QStringLiteral("SyncSuffix"), p.SyncSuffix);
}

// Selection and BDateSeparator keep what S held before.
void InitBakSecSettings(TSecSettings& s, const TVkSettings& prefs) {
  s.DirMode = sdNone;
  s.DirPrefix = prefs.SecCopySettings.BakPrefix;
  s.DirSuffix = prefs.SecCopySettings.BakSuffix;
  s.FileSuffix = prefs.SecCopySettings.BakSuffix;
  s.MaxHist = 1;
  s.MinHist = 1;
  s.AgeInWeeks = 0;
}

void InitSyncSecSettings(TSecSettings& s, const TVkSettings& prefs) {
  s.DirMode = sdNone;
  s.DirPrefix = prefs.SecCopySettings.SyncPrefix;
  s.DirSuffix.clear();
  s.FileSuffix = prefs.SecCopySettings.SyncSuffix;
  s.MaxHist = 1;
  s.MinHist = 1;
  s.AgeInWeeks = 0;
}

QString MakeBakSuffix(const QString& text, int maxHist, int minHist, int ageInWeeks) {
  QString s = text;
  // A count of 1 is not written, because ParseBakSuffix gives 1 when no number follows the "#".
  if (maxHist >= 2) s += QString::number(maxHist);
  if (ageInWeeks > 0) s += QLatin1Char('/') + QString::number(ageInWeeks) + QLatin1Char('/') + QString::number(minHist);
  return s;
}

void ParseBakSuffix(QString& s, int& maxHist, int& minHist, int& ageInWeeks) {
  maxHist = 1;
  minHist = 1;
  ageInWeeks = 0;
  const qsizetype hash = s.indexOf(QLatin1Char('#'));  // 0-based
  if (hash >= 0) {
    qsizetype last = hash;  // index of the last character of the count
    // The count has one or two digits and cannot start with 0, so it ranges from 1 to 99. With
    // "#0" it stays 1 and last stays on the "#".
    if (hash + 1 < s.size() && s[hash + 1] >= QLatin1Char('1') && s[hash + 1] <= QLatin1Char('9')) {
      maxHist = s[hash + 1].digitValue();
      last = hash + 1;
      if (hash + 2 < s.size() && IsDigit(s[hash + 2])) {
        maxHist = maxHist * 10 + s[hash + 2].digitValue();
        last = hash + 2;
      }
    }
    // The age starts two characters after the count, so the separator itself is skipped.
    if (last + 1 < s.size() && s[last + 1].unicode() >= u'/') {
      // For "bak#12/4/2" last is 5 and c is 8, which gives age 4 and minimum 2. Without a second
      // "/", as in "bak#3/4", the age stays 0.
      const qsizetype c = s.indexOf(QLatin1Char('/'), last + 2);
      if (c >= 0) {
        ageInWeeks = NumberOr(s.mid(last + 2, c - last - 2), 0);
        if (c + 1 < s.size()) minHist = NumberOr(s.mid(c + 1), 1);
      }
    }
    s = s.left(hash + 1);
    return;
  }
  const qsizetype a = s.indexOf(QLatin1Char('/'));
  if (a >= 0) {
    const qsizetype b = s.indexOf(QLatin1Char('/'), a + 1);
    // b is -1 when there is no second "/", and then the age stays 0.
    if (b > a) ageInWeeks = NumberOr(s.mid(a + 1, b - a - 1), 0);
    s = s.left(a);
  }
}
