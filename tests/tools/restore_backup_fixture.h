#pragma once
// Backups made by the program itself, for the restore tests: a small source
// tree (names that differ only in case, a name that is not
// UTF-8, an empty file, an empty folder and a folder link) saved with the
// task lines a case gives.
#include <gtest/gtest.h>

#include <functional>

#include "engine/net/ftp_client.h"
#include "engine/net/ftp_set_switch.h"
#include "foundation/stream.h"
#include "program/vk_settings.h"
#include "run/report_mail.h"
#include "run/run_context.h"
#include "run/run_log.h"
#include "support/core_app.h"
#include "support/ledger_sandbox.h"
#include "support/program_folders.h"
#include "support/quiet_views.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"
#include "tools/restore_run.h"
#include "tools/restore_task.h"
#include "tools/verify_run.h"

// Every name below Dir as its bytes, relative, sorted, one a line: "d " a
// folder, "f " a file, "l " a link followed by " -> " and its target.
inline QByteArray TreeNames(const QString& dir) {
  QByteArray out;
  RunShell("cd '" + dir + "' && find . -mindepth 1 -printf '%y %P\\0%l\\n' | LC_ALL=C sort", &out);
  return out.replace('\0', " -> ").replace(" -> \n", "\n");
}

// A tmpfs mounted at Dir for the lifetime of the object (root only).
class TTmpfsMount {
 public:
  explicit TTmpfsMount(const QString& dir) : dir_(dir) {
    mounted_ = RunShell("mkdir -p '" + dir + "' && mount -t tmpfs vk-test '" + dir + "' 2>/dev/null") == 0;
  }
  ~TTmpfsMount() {
    if (mounted_) RunShell("umount '" + dir_ + "'");
  }
  TTmpfsMount(const TTmpfsMount&) = delete;
  TTmpfsMount& operator=(const TTmpfsMount&) = delete;
  bool Mounted() const { return mounted_; }

 private:
  QString dir_;
  bool mounted_ = false;
};

// An upload into the client's folder under a name of the backup's own whose
// journal stays as a killed backup leaves it (Host and Port name the server).
inline void LeaveKilledUpload(TExtFtp& ftp, const QString& host, uint16_t port) {
  TFtpTempNames names(ftp, FtpJournalDir(), FtpJournalKey(host, port, ftp.Username));
  int code = 0;
  const QString name = names.NewName(code);
  ASSERT_EQ(code, 0);
  TMemoryStream data(QByteArray("half of a new copy"));
  ASSERT_EQ(ftp.Flush(data, name, false), 0);
  names.Close();  // an upload of the journal was left: it stays
}

class TRestoreBackupFixture : public ::testing::Test {
 protected:
  void SetUp() override { EnsureCoreApplication(); }
  QString Target() const { return tmp.file("target") + "/"; }
  // The source tree the backup runs save.
  void MakeTree() {
    tmp.write("src/top.txt", "top");
    tmp.write("src/A.txt", "upper");
    tmp.write("src/a.txt", "lower");
    tmp.write("src/noext", "no extension");
    tmp.write("src/empty.txt", QByteArray());
    tmp.write("src/sub/c.doc", "c");
    tmp.write("src/sub/deeper/b.bin", QByteArray(3000, 'b'));
    ASSERT_EQ(RunShell("cd '" + tmp.file("src") +
                       "' && mkdir emptydir && printf 'latin' > \"$(printf 'caf\\351.txt')\" && ln -s sub dirlink"),
              0);
  }
  // Backs up the tree into Dest with the task lines Extra (empty folders
  // left out unless Extra says otherwise); the exit code.
  int Backup(const QString& dest, const QString& extra) {
    WriteTaskText(tmp, "t.buj",
                  "[Global]\nDestination=" + dest + "\nLogName=" + tmp.file("run.log") +
                      "\nLogFile=2\nIgnoreJunctions=0\n" + (extra.contains("EmptyDirs=") ? "" : "EmptyDirs=1\n") +
                      "ZipName=set\n" + extra +
                      "DirCount=1\n[Dir000]\nSource=" + tmp.file("src") + "\nBackupMode=1\n");
    return ProgramBackup(tmp.file("t.buj"));
  }
  // Runs the backup task file Task with the program, quietly and without a
  // display, with this process's archive ledger and FTP journals; its exit
  // code, its output in "out" and "err".
  int ProgramBackup(const QString& task) {
    return RunShell(QStringLiteral("env -i PATH=/usr/bin:/bin HOME='%1' XDG_CONFIG_HOME='%1/cfg' XDG_STATE_HOME='%2' "
                                   "'%3' -force -prompt:quiet '%4' >'%1/out' 2>'%1/err'")
                        .arg(tmp.path(), qEnvironmentVariable("XDG_STATE_HOME"), QString::fromUtf8(VK_PROGRAM), task));
  }

  // Runs Task's local restore with the quiet views, or Progress and
  // Status when given, and a log at level 2; the log's lines. Result,
  // NotFound, ExitCode, RunStatus and ErrorFlag tell the rest.
  QStringList Restore(TRestoreTask& task, bool prompt = false, bool quiet = true, ProgressView* progress = nullptr,
                      StatusView* status = nullptr, FileConfirmation* confirm = nullptr) {
    return Logged(progress, status, [&](TRunContext& ctx) {
      TLocalRestore run(task, ctx);
      run.RootDir = RootDir;
      run.Confirm = confirm;
      run.RestoreWindow = [this](bool enabled) { WindowStates << enabled; };
      Result = run.RunLocalRestore(prompt, quiet, NotFound, 0);
      RunStatus = run.Status;
      ErrorFlag = run.ErrorFlag;
      Counts = run.Counts;
    });
  }
  // Runs Run on a run context with the quiet views (or Progress and Status),
  // the prompter Prompts and a log at level 2; the log's lines. ExitCode
  // tells the program's exit code afterwards.
  // The runs' main services when set, else quiet ones.
  MainServices* Main = nullptr;
  QStringList Logged(ProgressView* progress, StatusView* status, const std::function<void(TRunContext&)>& run) {
    TRunContext ctx(prefs);
    const QString logName = tmp.file("restore.log");
    QFile::remove(logName);
    EXPECT_EQ(ctx.Log.OpenLogFile(2 | pmSummary, logName, false), 0);
    TQuietProgressView quiet;
    TQuietMain main;
    ctx.ProgressWindow = progress ? progress : &quiet;
    ctx.StatusWindow = status;
    ctx.Prompts = Prompts;
    ctx.Main = Main ? Main : &main;
    ctx.ExitCode = -1;
    WindowStates.clear();
    run(ctx);
    ExitCode = ctx.ExitCode;
    ctx.Log.CloseLogFile();
    return QString::fromUtf8(ReadWholeFile(logName)).remove(u'\r').split(u'\n', Qt::SkipEmptyParts);
  }

  // Verifies the backup at Location in Mode quietly against Reference, with
  // the fixed password Pwd; the counts, and the log in Log.
  TVerifyCounts VerifyQuietly(const QString& location, int mode, const QString& reference, const QString& pwd,
                              QString& log) {
    TVerifyTask task(prefs);
    task.Source = location;
    task.VerifyMode = mode;
    task.Origin = false;
    task.Dest = reference;
    task.FixedPwd = pwd;
    const QString logName = tmp.file("verify.log");
    QFile::remove(logName);
    TRunLog runLog(prefs);
    EXPECT_EQ(runLog.OpenLogFile(2, logName, false), 0);
    TReportMail mail(runLog, prefs);
    TQuietProgressView progress;
    TQuietMain main;
    TVerifyRun run(prefs, task, runLog, mail);
    run.Progress = &progress;
    run.Main = &main;
    int notFound = 0;
    run.RunLocalVerify(false, true, mode, 0, notFound);
    runLog.CloseLogFile();
    log = QString::fromUtf8(ReadWholeFile(logName));
    return run.Counts;
  }

  QString RootDir = QStringLiteral("/");
  Prompter* Prompts = nullptr;  // the user's answers when asked
  TBuResult Result = brOK;
  int NotFound = 0, ExitCode = 0;
  QString RunStatus;
  bool ErrorFlag = false;
  TRestoreCounts Counts;
  QList<bool> WindowStates;  // the restore window disabled (false) and enabled (true)

  TLedgerSandbox ledger;
  TTempDir tmp;
  TProgramFolders folders{tmp.path()};
  TVkSettings prefs = FactorySettings();
};
