// Arbitrary bytes as a settings or task file: the INI reader in every
// encoding it detects, then the whole task loader of the backup form (source
// checks answered at once, nothing asked).
#include <cstddef>
#include <cstdint>

#include "backup/backup_form.h"
#include "engine/core/prompter.h"
#include "foundation/stream.h"
#include "foundation/unicode_ini_file.h"
#include "fuzz_support.h"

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
  static TBackupForm form;
  static THeadlessPrompter quiet({}, nullptr);
  form.Prompts = &quiet;
  form.IsRemovableOrNoRoot = [](const QString&) { return false; };
  form.LoadTaskFile(path, true, iaNone);
  return 0;
}
