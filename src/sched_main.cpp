// vaultkeep-sched: the scheduler's own program. "run \Folder\Name" runs a
// scheduled task as its trigger or the program's Run command asks.
#include <cstdio>
#include <cstring>

#include <QString>

#include "scheduler/run_shim.h"
#include "scheduler/task_store.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "run") == 0) {
    TTaskStore store;
    return RunScheduledTask(store, QString::fromUtf8(argv[2]));
  }
  std::fprintf(stderr, "usage: vaultkeep-sched run \\FOLDER\\TASK\n");
  return 2;
}
