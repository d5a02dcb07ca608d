/*
 * Checks that a listed file can be opened for viewing: encrypted copies are made by the real copy
 * worker, entered in a TFileTransferList, and TFilePreview::Prepare is asked for one line by
 * index. The tests then compare the path handed back, the content behind it and what is left in
 * the temporary folder. The preview holds a pointer to the fixture's prompter, whose scripted
 * answers and recorded prompts show when a password was asked for. PreviewFileName is tested by
 * itself at the end.
 */
#include "tools/file_preview.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>
#include <memory>

#include "engine/core/prompter.h"
#include "engine/win_copy_thread.h"
#include "engine/worker_poll.h"
#include "platform/file_find.h"
#include "platform/posix_file.h"
#include "run/destination_info.h"
#include "support/core_app.h"
#include "support/temp_dir.h"

namespace {

// Answers the password questions from a script; an empty script cancels.
class TScriptedPasswords : public THeadlessPrompter {
 public:
  TScriptedPasswords() : THeadlessPrompter({}, nullptr) {}
  bool CanAsk() const override { return true; }
  bool InputPassword(const QString& title, const QString& prompt, QString& password) override {
    // Recorded before the script is looked at, so a cancelled question counts as well as an
    // answered one.
    prompts.push_back(prompt);
    if (answers.empty()) return false;
    password = answers.front();
    answers.pop_front();
    return true;
  }
  std::deque<QString> answers;
  QStringList prompts;
};

// Writes Plain as the backup run does: ".gze" (gzip, then encrypted) or ".enc".
QString BackupCopy(const TTempDir& dir, const QString& name, const QByteArray& plain, const QString& pwd,
                   TCopyOptions options) {
  const QString source = dir.write("src/" + name, plain);
  const QString ext = options.Has(coCompress) ? ".gze" : ".enc";
  const QString copy = dir.file("backup/" + name + ext);
  ForceDirectories(dir.file("backup"));
  auto enc = std::make_shared<TEncryption>(pwd.toUtf8(), KeyModeOfPassword(pwd), 4096);
  std::unique_ptr<TCopyThread> w = std::make_unique<TWinCopyThread>(source, copy, enc, options, 4096);
  TWorkerPoll poll;
  poll.TimeoutMs = 60000;
  // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this function
  // must return a path.
  EXPECT_EQ(RunCopyWorker(w, poll), 0);
  return copy;
}

int FilesIn(const QString& folder) {
  int n = 0;
  TSearchRec rec;
  if (FindFirst(folder + u'*', faAnyFile, rec) == 0) {
    do {
      if (rec.Name != "." && rec.Name != "..") ++n;
    } while (FindNext(rec) == 0);
    FindClose(rec);
  }
  return n;
}

// Each test gets a new fixture, so the script and the recorded prompts start empty. The preview is
// a local of the test body and is gone before the prompter it points to.
class ConfirmFilesPreview : public ::testing::Test {
 protected:
  void SetUp() override { EnsureCoreApplication(); }
  TTempDir dir;
  TScriptedPasswords prompts;
};

TEST_F(ConfirmFilesPreview, EncryptedCopiesOpenWithTheCallersPasswordInAPrivateFolder) {
  const QString gze = BackupCopy(dir, "report.txt", "gzip secret", "right", {coCompress});
  const QString enc = BackupCopy(dir, "notes.txt", "enc secret", "right", {});
  TFileTransferList list;
  list.AddItem(".", ftDir, dir.file("backup"), dir.file("t"), 1, 0);
  list.AddItem("./report.txt", ftFile, gze, dir.file("t/report.txt"), 1, 0, 0, 11, 40, true, false, true, true);
  list.AddItem("./notes.txt", ftFile, enc, dir.file("t/notes.txt"), 1, 0, 0, 10, 40, false, false, true, true);
  list.AddItem("./plain", ftFile, dir.file("src/report.txt"), dir.file("t/plain"), 1, 0);

  TFilePreview preview(dir.path() + "/tmp/", 4096, &prompts);
  ForceDirectories(dir.file("tmp"));
  preview.SetPassword("right", 0);
  QString shown, error;
  ASSERT_TRUE(preview.Prepare(list, 1, shown, error)) << error.toStdString();
  EXPECT_EQ(shown, preview.Folder() + "report.txt");
  EXPECT_EQ(ReadWholeFile(shown), "gzip secret");
  struct stat st {};
  ASSERT_EQ(::stat(preview.Folder().toUtf8().constData(), &st), 0);
  // The mask keeps the set-id and sticky bits, so the mode must be exactly owner-only, with no
  // special bit either.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_TRUE(preview.Prepare(list, 2, shown, error)) << error.toStdString();
  EXPECT_EQ(shown, preview.Folder() + "notes.txt");
  EXPECT_EQ(ReadWholeFile(shown), "enc secret");
  EXPECT_TRUE(prompts.prompts.isEmpty());
  // A plain file is shown where it lies.
  ASSERT_TRUE(preview.Prepare(list, 3, shown, error));
  EXPECT_EQ(shown, dir.file("src/report.txt"));

  // Kept before Clear, so that the check below does not depend on what Folder() returns
  // afterwards.
  const QString folder = preview.Folder();
  EXPECT_EQ(FilesIn(folder), 2);
  preview.Clear();
  EXPECT_FALSE(PathExists(folder));
  // The count includes folders, so 0 shows that the private folder itself went, not just its
  // files.
  EXPECT_EQ(FilesIn(dir.file("tmp/")), 0);
}

TEST_F(ConfirmFilesPreview, WrongPasswordAndCancelledPromptLeaveNoFile) {
  const QString gze = BackupCopy(dir, "a.txt", "secret", "right", {coCompress});
  const QString enc = BackupCopy(dir, "b.txt", "secret", "right", {});
  TFileTransferList list;
  list.AddItem(".", ftDir, dir.file("backup"), dir.file("t"), 1, 0);
  list.AddItem("./a.txt", ftFile, gze, dir.file("t/a.txt"), 1, 0, 0, 6, 40, true, false, true, true);
  list.AddItem("./b.txt", ftFile, enc, dir.file("t/b.txt"), 1, 0, 0, 6, 40, false, false, true, true);
  ForceDirectories(dir.file("tmp"));
  TFilePreview preview(dir.file("tmp/"), 4096, &prompts);
  QString shown, error;
  for (int index : {1, 2}) {
    SCOPED_TRACE(index);
    // One answer for one question: had Prepare asked again after the wrong password, the empty
    // script would have cancelled and the prompt count below would be higher.
    prompts.answers = {"wrong"};
    EXPECT_FALSE(preview.Prepare(list, index, shown, error));
    EXPECT_TRUE(error.endsWith("is invalid!")) << error.toStdString();
    EXPECT_TRUE(error.contains(list.GetFileTransferInfo(index).FSource));
    // A rejected password must not be kept, or the next Prepare would use it instead of asking.
    EXPECT_TRUE(preview.Password().isEmpty());
    EXPECT_EQ(FilesIn(preview.Folder()), 0);

    prompts.answers.clear();  // the prompt is cancelled
    EXPECT_FALSE(preview.Prepare(list, index, shown, error));
    // Failure with an empty error is how a caller tells a cancelled question from a wrong
    // password, which fails with a message.
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(FilesIn(preview.Folder()), 0);
  }
  // Two files, each asked for once with a wrong answer and once cancelled, make 4.
  ASSERT_EQ(prompts.prompts.size(), 4);
  EXPECT_TRUE(prompts.prompts[0].startsWith("To view encrypted file:\n"));
  // The password entered stays known for the rest of the call.
  prompts.answers = {"right"};
  ASSERT_TRUE(preview.Prepare(list, 1, shown, error));
  ASSERT_TRUE(preview.Prepare(list, 2, shown, error));
  // The fifth question was for a.txt. The script was empty after it, so b.txt could only open with
  // the remembered password.
  EXPECT_EQ(prompts.prompts.size(), 5);
}

TEST_F(ConfirmFilesPreview, ZipEntriesAreNamedAfterTheirLastComponentOnly) {
  dir.write("z/sub/inner.txt", "from zip");
  // Zipping from inside "z" stores the entry as "sub/inner.txt", the very source text the list
  // gives for it below.
  ASSERT_EQ(RunShell("cd '" + dir.file("z") + "' && zip -q -r ../a.zip sub"), 0);
  TFileTransferList list;
  list.AddItem("a.zip", ftZipName, dir.file("a.zip"), dir.file("t"), 1, 0);
  list.AddItem("./sub", ftDir, "sub/", dir.file("t/sub"), 1, 0);
  const int i = list.AddItem("inner.txt", ftZipFile, "sub/inner.txt", dir.file("t/sub/inner.txt"), 1, 0, 1, 8,
                             8, true, false, false, true);
  ForceDirectories(dir.file("tmp"));
  TFilePreview preview(dir.file("tmp/"), 4096, &prompts);
  QString shown, error;
  ASSERT_TRUE(preview.Prepare(list, i, shown, error)) << error.toStdString();
  EXPECT_EQ(shown, preview.Folder() + "inner.txt");
  EXPECT_EQ(ReadWholeFile(shown), "from zip");
  // An entry without its archive before it shows nothing.
  TFileTransferList orphan;
  orphan.AddItem("inner.txt", ftZipFile, "sub/inner.txt", "/t/inner.txt", 1, 0, 1, 8, 8, true, false, false,
                 true);
  EXPECT_FALSE(preview.Prepare(orphan, 0, shown, error));
  EXPECT_TRUE(error.isEmpty());
}

TEST_F(ConfirmFilesPreview, AKilledProgramsPreviewsGoWithTheNextPreview) {
  const QString gze = BackupCopy(dir, "c.txt", "plain", "right", {coCompress});
  const QString leftover = dir.write("tmp/run-Ab12Cd/secret.txt", "left by a killed program");
  TFileTransferList list;
  list.AddItem("./c.txt", ftFile, gze, dir.file("t/c.txt"), 1, 0, 0, 5, 40, true, false, true, true);
  TFilePreview preview(dir.file("tmp/"), 4096, &prompts);
  preview.SetPassword("right", 0);
  QString shown, error;
  ASSERT_TRUE(preview.Prepare(list, 0, shown, error)) << error.toStdString();
  EXPECT_FALSE(PathExists(leftover));
  EXPECT_FALSE(PathExists(dir.file("tmp/run-Ab12Cd")));
  // Removing leftovers must spare the folder the current preview has just written to.
  EXPECT_TRUE(PathExists(shown));
}

// The part after the last slash is the name; where that is empty, "." or "..", or holds a NUL,
// "preview" stands in. So "../../etc/passwd" gives "passwd", and the result cannot lead out of the
// folder it is appended to.
TEST(ConfirmFiles, PreviewNamesNeverPickTheFolder) {
  EXPECT_EQ(PreviewFileName("dir/sub/name.txt"), "name.txt");
  EXPECT_EQ(PreviewFileName("../../etc/passwd"), "passwd");
  EXPECT_EQ(PreviewFileName("a/.."), "preview");
  EXPECT_EQ(PreviewFileName("a/."), "preview");
  EXPECT_EQ(PreviewFileName("a/"), "preview");
  EXPECT_EQ(PreviewFileName(".."), "preview");
  // The NUL is added as a QChar because a plain literal would end at it.
  EXPECT_EQ(PreviewFileName(QString("x") + QChar(0) + "y"), "preview");
  EXPECT_EQ(PreviewFileName("back\\slash"), "back\\slash");
}

}  // namespace
