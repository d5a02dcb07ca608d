/*
 * Slots come from the running start's INI; without a start there are none.
 */
#include "app/desktop_program.h"

#include "program/program_ini.h"

std::vector<TAutoTask>* TDesktopProgram::Slots() const {
  TProgramIni* ini = Ini();
  return ini ? &ini->AutoTasks : nullptr;
}
