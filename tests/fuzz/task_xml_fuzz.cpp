// Arbitrary bytes as a task's XML document (an imported task file): the
// reader, and for what it accepts, the writer and a second reading that must
// give what the first gave; then every trigger description and exec path of
// the wrapper classes.
#include <cstddef>
#include <cstdint>

#include "scheduler/task_error.h"
#include "scheduler/task_xml.h"
#include "scheduler/win_task.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString xml = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  TTaskDefinition def;
  QString error;
  if (!ReadTaskXml(xml, def, error)) {
    if (error.isEmpty()) __builtin_trap();
    return 0;
  }
  QString written;
  if (WriteTaskXml(def, written, error)) {
    TTaskDefinition again;
    if (!ReadTaskXml(written, again, error) || !(again == def)) __builtin_trap();
  }
  TWinTask task(def);
  task.Refresh();
  const TTaskTextFormats formats;
  for (int i = 0; i < task.TriggerCount(); ++i) {
    const TWinTaskTrigger* t = task.GetTrigger(i);
    t->TriggerString(formats);
    t->TriggerTypeAsString();
  }
  for (int i = 0; i < task.ActionCount(); ++i) {
    try {
      task.GetAction(i)->ExecPath();
    } catch (const ETaskSchedulerError&) {
    }
  }
  task.IndexOfApp(QStringLiteral("vaultkeep"));
  task.DateAsString(formats);
  return 0;
}
