// Arbitrary bytes as a settings or task file: the INI reader in every
// encoding it detects, the program INI with its automatic-task slots (saved and
// read again: a second reading must give what the first gave), then the whole
// task loader of the backup form (source checks answered at once, nothing asked).
#include <cstddef>
#include <cstdint>

#include "backup/backup_form.h"
#include "engine/core/prompter.h"
#include "foundation/stream.h"
#include "foundation/unicode_ini_file.h"
#include "fuzz_support.h"
#include "platform/event_log.h"
#include "program/program_ini.h"
#include "program/vk_settings.h"

namespace {
// Reads Path as the program INI; every folder comes from the "command line", so
// no name in the file makes a folder anywhere.
bool LoadProgramIni(const QString& path, TVkSettings& settings, TProgramIni& program) {
  const QString dir = DecodeFileName(FuzzDir()) + QStringLiteral("/dirs/");
  TProgramIniStart start;
  start.CmdTaskDir = start.CmdLogDir = start.CmdTempDir = start.DefTaskDir = dir;
  start.DesignedPos = {100, 100, 120, 120, 800, 600, 0, 96};
  InitDefaultSettings(settings, dir);
  return program.LoadFromIni(path, start);
}

bool SameSlot(const TAutoTask& a, const TAutoTask& b) {
  const TSchedule &x = a.SchedProps, &y = b.SchedProps;
  return a.BuProcess == b.BuProcess && a.ThPr == b.ThPr && a.AutoEnd == b.AutoEnd && a.ErrStatus == b.ErrStatus &&
         a.WeekDay == b.WeekDay && a.RunIfMissed == b.RunIfMissed && a.TaskPath == b.TaskPath &&
         x.StepMode == y.StepMode && x.LastZyk == y.LastZyk && x.AktZyk == y.AktZyk && x.WeekZyk == y.WeekZyk &&
         x.NumZyk == y.NumZyk && x.FullZyk == y.FullZyk && x.SchedMode == y.SchedMode;
}

void CheckProgramIni(const QString& path) {
  TVkSettings first, second;
  TProgramIni a(first), b(second);
  try {
    LoadProgramIni(path, first, a);
    a.SaveToIni();
    LoadProgramIni(path, second, b);
  } catch (const EStreamError&) {
    return;
  }
  if (!(first == second) || a.AutoTasks.size() != 16 || b.AutoTasks.size() != 16) __builtin_trap();
  for (size_t i = 0; i < 16; ++i)
    if (!SameSlot(a.AutoTasks[i], b.AutoTasks[i])) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString path = WriteFuzzFile("task.buj", data, size);
  try {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(path);
    int keys = 0;
    for (const QString& section : ini.ReadSections()) {
      if (!ini.SectionExists(section)) __builtin_trap();
      for (const QString& key : ini.ReadSection(section)) {
        if (!ini.ValueExists(section, key)) __builtin_trap();
        ini.ReadInt64(section, key, 0);
        ini.ReadBool(section, key, false);
        if (++keys > 1000) break;
      }
    }
  } catch (const EStreamError&) {
  }
  SetEventLogSink([](const QString&, int, const QString&) {});
  CheckProgramIni(WriteFuzzFile("Vaultkeep.ini", data, size));
  static const TVkSettings prefs = FactorySettings();
  static TBackupForm form(prefs);
  static THeadlessPrompter quiet({}, nullptr);
  form.Prompts = &quiet;
  form.IsRemovableOrNoRoot = [](const QString&) { return false; };
  form.LoadTaskFile(path, true, iaNone);
  return 0;
}
