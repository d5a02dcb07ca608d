#include "support/run_as.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace {
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

int Spawn(const std::function<int()>& body, bool dropPrivileges) {
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (dropPrivileges &&
        (setgroups(0, nullptr) != 0 || setresgid(kNoGroup, kNoGroup, kNoGroup) != 0 ||
         setresuid(kNobody, kNobody, kNobody) != 0))
      _exit(255);
    int r = body();
    _exit(r & 0xFF);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  int code = WEXITSTATUS(status);
  return code == 255 ? -1 : code;
}
}  // namespace

int RunAsNobody(const std::function<int()>& body) { return Spawn(body, true); }
int RunInChild(const std::function<int()>& body) { return Spawn(body, false); }

void MakeSharedHome(TTempDir& home) {
  RunShell("chmod 0711 '" + home.path() + "'");
  home.write("src/a.txt", "source a\n");
  home.write("mine/.keep", "");
  home.write("pub/.keep", "");
  RunShell("chown nobody:nogroup '" + home.file("pub") + "'");
}
