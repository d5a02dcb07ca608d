// The unattended start of a tool task file, alike for restore, verify and
// clean-up: a task file that cannot be loaded, and a run that throws.
#include "tools/tool_start.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonObject>
#include <stdexcept>

#include "engine/core/prompter.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "run/run_context.h"
#include "support/core_app.h"
#include "support/mail_parse.h"
#include "support/quiet_views.h"
#include "support/random_bytes.h"
#include "support/smtp_server.h"
#include "support/temp_dir.h"
#include "task/mail_data.h"
#include "tools/cleanup_start.h"
#include "tools/cleanup_task.h"
#include "tools/restore_start.h"
#include "tools/restore_task.h"
#include "tools/verify_start.h"
#include "tools/verify_task.h"

namespace {

struct RestoreKind {
  using Task = TRestoreTask;
  static constexpr TTaskKind kKind = tkRestore;
  static TBuResult Start(Task& task, TRunContext& ctx, const QString& file, TInteraction ia) {
    return StartRestore(task, ctx, file, 0, 0, ia);
  }
};
struct VerifyKind {
  using Task = TVerifyTask;
  static constexpr TTaskKind kKind = tkVerify;
  static TBuResult Start(Task& task, TRunContext& ctx, const QString& file, TInteraction ia) {
    return StartVerify(task, ctx, file, 2, 0, 0, ia);
  }
};
struct CleanupKind {
  using Task = TCleanupTask;
  static constexpr TTaskKind kKind = tkCleanup;
  static TBuResult Start(Task& task, TRunContext& ctx, const QString& file, TInteraction ia) {
    return StartClean(task, ctx, file, 0, 0, ia);
  }
};

template <class Kind>
class ToolStart : public ::testing::Test {
 protected:
  using Task = typename Kind::Task;

  void SetUp() override {
    EnsureCoreApplication();
    prefs.LogSettings.LogMode = 2 | 8 | 16 | 32;  // every tool logs at level 2
    ctx.Prompts = &prompts;
    ctx.Main = &main;
  }
  QString File(const QString& name) const {
    return tmp.file(name + "." + QString::fromLatin1(TaskKindInfo(Kind::kKind).Extension));
  }
  // The task of the kind as a window holds it: its log in the test folder.
  void Prepare(Task& task) const {
    task.TaskLogName = tmp.file("tool.log");
    task.ProtMode = 2;
  }
  QString LogText() const { return QString::fromUtf8(ReadWholeFile(tmp.file("tool.log"))); }
  // Caption and the file's name: the header of a start's failure.
  QString Header(const QString& file) const {
    return QString::fromLatin1(TaskKindInfo(Kind::kKind).Caption) + ": " + ExtractFileName(file);
  }

  TTempDir tmp;
  TVkSettings prefs = FactorySettings();
  THeadlessPrompter prompts{{}, nullptr};
  TQuietMain main;
  TRunContext ctx{prefs};
};

using Kinds = ::testing::Types<RestoreKind, VerifyKind, CleanupKind>;
TYPED_TEST_SUITE(ToolStart, Kinds);

// A task file that is missing, cannot be read or is damaged: exit code 1,
// its reason (the same in every kind) in the log, the terminal's summary and
// the error window; nothing runs.
TYPED_TEST(ToolStart, ATaskFileThatCannotBeLoadedEndsWithCodeOneAndItsReason) {
  const QString folder = this->File("folder");
  ASSERT_TRUE(QDir().mkpath(folder));  // no file to read, even for root
  const QString damaged = this->tmp.write(
      QString("damaged.") + TaskKindInfo(TypeParam::kKind).Extension, RandomBytes(2048, 5));
  const struct {
    const char* name;
    QString file;
    QString reason;
  } cases[] = {
      {"missing", this->File("none"), "\"" + this->File("none") + "\""},
      {"a folder", folder, "\"" + folder + "\" is a folder, not a file."},
      {"damaged", damaged, "\"" + damaged + "\" is not a task file."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (TInteraction ia : {iaQuiet, iaPrompt}) {
      QFile::remove(this->tmp.file("tool.log"));
      typename TestFixture::Task task(this->prefs);
      this->Prepare(task);
      this->ctx.ExitCode = -1;
      EXPECT_EQ(TypeParam::Start(task, this->ctx, c.file, ia), brError);
      EXPECT_EQ(this->ctx.ExitCode, 1);
      ASSERT_EQ(this->ctx.RunSummary.size(), 1);
      const QString reason = this->ctx.RunSummary.first();
      EXPECT_TRUE(reason.contains(c.reason)) << reason.toStdString();
      EXPECT_FALSE(reason.contains("0x")) << reason.toStdString();
      const QString log = this->LogText();
      EXPECT_TRUE(log.contains(this->Header(c.file))) << log.toStdString();
      EXPECT_TRUE(log.contains("*** " + reason)) << log.toStdString();
      if (ia == iaPrompt) {
        EXPECT_EQ(this->prompts.Asked().filter(reason).size(), 1) << this->prompts.Asked().join("\n").toStdString();
      }
    }
  }
  EXPECT_TRUE(this->prompts.Asked().filter("error |").size() == 3) << this->prompts.Asked().join("\n").toStdString();
}

// A run that throws: exit code 4, the reason in the log and in the failure
// mail of the kind, and the task's own settings put back.
class TThrowingStart : public TToolStartDriver {
 public:
  explicit TThrowingStart(TToolTask& task) : task_(task) {}
  TToolTask& Task() override { return task_; }
  TBuResult Run(TRunContext&, bool, bool, QString&) override { throw std::runtime_error("the disk caught fire"); }
  void Finish() override { finished = true; }
  bool finished = false;

 private:
  TToolTask& task_;
};

TYPED_TEST(ToolStart, ARunThatThrowsIsLoggedAndMailed) {
  ASSERT_TRUE(QDir().mkpath(this->tmp.file("mail")));
  TSmtpTestServer::TOptions o;
  o.Out = this->tmp.file("mail");
  TSmtpTestServer server(o);
  typename TestFixture::Task saved(this->prefs);
  this->Prepare(saved);
  InitMailData(saved.MailData);
  saved.MailData.SMTP = "127.0.0.1";
  saved.MailData.Port = server.Port();
  saved.MailData.Sender = "Reports";
  saved.MailData.Recipients = "admin@example.org";
  saved.MailData.ZipMode = zmNo;
  saved.MailMode = mmError;
  const QString file = this->File("T");
  ASSERT_TRUE(saved.SaveTaskFile(file)) << saved.SaveError.toStdString();

  typename TestFixture::Task task(this->prefs);
  TThrowingStart driver(task);
  this->ctx.ExitCode = -1;
  EXPECT_EQ(RunToolStart(TypeParam::kKind, driver, this->ctx, file, iaQuiet), brError);
  EXPECT_EQ(this->ctx.ExitCode, ecErrors);
  EXPECT_TRUE(driver.finished);
  const QString reason = "Unexpected error (the disk caught fire)";
  EXPECT_EQ(this->ctx.RunSummary, QStringList{reason});
  const QString log = this->LogText();
  EXPECT_TRUE(log.contains(this->Header(file))) << log.toStdString();
  EXPECT_TRUE(log.contains("*** " + reason)) << log.toStdString();
  ASSERT_EQ(server.MessageCount(), 1) << log.toStdString();
  const QJsonObject m = ParseMailFile(server.MessageFile(1));
  EXPECT_TRUE(MailHeader(m, "Subject").startsWith(QString("Vaultkeep: ") + ToolKindInfo(TypeParam::kKind).MailSubject))
      << MailHeader(m, "Subject").toStdString();
  const QString body = QString::fromUtf8(MailPayload(m["root"].toObject()));
  EXPECT_TRUE(body.contains("*** " + reason)) << body.toStdString();
}

}  // namespace
