/*
 * Checks that a zip archive split into numbered parts plus a final .zip is counted, copied,
 * renamed, deleted and replaced as one unit. The fixture has the zip tool write a real split set
 * and keeps its bytes, which later serve to recognise whole copies. Replacement is also run in
 * child processes killed at successive steps, after which a follow-up run must complete the switch
 * from its journal. The tests need zip and 7z, and the group check needs root.
 */
#include "engine/formats/split_archive.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QList>
#include <chrono>
#include <thread>

#include "engine/formats/archive_info.h"
#include "engine/formats/split_set_support.h"
#include "foundation/ext_file_stream.h"
#include "platform/journal_file.h"
#include "platform/name_codec.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"
#include "engine/worker_test_support.h"

namespace {
// A split archive written by Info-ZIP's zip: a.z01, a.z02 and a.zip.
class SplitArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    // Random data stored without compression gives a predictable split: 150000 bytes fill two
    // parts of 65536, and the remaining 18928 or so go to a.zip with the directory.
    dir_.write("src/data.bin", RandomBytes(150000, 11));
    QByteArray out;
    ASSERT_EQ(RunShell("cd '" + dir_.path() + "/src' && zip -q -0 -s 64k ../a.zip data.bin 2>&1", &out), 0)
        << "zip is needed for this test: " << out.toStdString();
    // The order matters to the tests: parts_[0] and parts_[1] are the numbered parts and parts_[2]
    // is the .zip.
    for (const char* n : {"a.z01", "a.z02", "a.zip"}) parts_.append(ReadWholeFile(dir_.file(n)));
    ASSERT_FALSE(parts_.contains(QByteArray()));
  }
  static bool Exists(const QString& name) {
    struct stat st;
    return ::stat(EncodeFileName(name).constData(), &st) == 0;
  }

  TTempDir dir_;
  QList<QByteArray> parts_;
};
}  // namespace

TEST_F(SplitArchive, CountNamesAndSize) {
  QString zip = dir_.file("a.zip");
  // The count leaves out the .zip itself, so three files give 2.
  EXPECT_EQ(GetZipSegmentCount(zip), 2);
  EXPECT_EQ(GetZipSegmentName(zip, 0), dir_.file("a.z01"));
  EXPECT_EQ(GetZipSegmentName(zip, 1), dir_.file("a.z02"));
  // Indexes start at 0 and part names at 1, with at least two digits: 9 gives z10 and 99 gives
  // z100.
  EXPECT_EQ(GetZipSegmentName("/b/x.zip", 9), "/b/x.z10");
  EXPECT_EQ(GetZipSegmentName("/b/x.zip", 99), "/b/x.z100");
  EXPECT_EQ(GetZipArchiveSize(zip), parts_[0].size() + parts_[1].size() + parts_[2].size());
  EXPECT_EQ(GetZipArchiveSize(dir_.file("none.zip")), 0);
  EXPECT_EQ(GetZipSegmentCount(dir_.write("plain.zip", "no end record")), 0);
  // The missing file throws here although GetZipArchiveSize just reported 0 for it.
  EXPECT_THROW(GetZipSegmentCount(dir_.file("none.zip")), EExtFileStreamError);

  // Starting from 5 shows that the key mode is set to 0 even when the answer is no.
  int keyMode = 5;
  EXPECT_FALSE(IsZipEncrypted(zip, keyMode));  // read from the first part, behind the split marker
  EXPECT_EQ(keyMode, 0);
}

TEST_F(SplitArchive, CopyRenameAndDeleteAsAWhole) {
  // A numbered part gets the old time, so copying the time of the .zip alone would not pass.
  SetMTime(dir_.file("a.z02"), 1600000000);
  ASSERT_EQ(CopyZipArchive(dir_.file("a.zip"), dir_.file("b.zip")), 0);
  EXPECT_EQ(MTime(dir_.file("b.z02")).tv_sec, 1600000000);
  EXPECT_EQ(ReadWholeFile(dir_.file("b.z01")), parts_[0]);
  EXPECT_EQ(ReadWholeFile(dir_.file("b.z02")), parts_[1]);
  EXPECT_EQ(ReadWholeFile(dir_.file("b.zip")), parts_[2]);
  QByteArray out;
  EXPECT_EQ(RunShell("cd '" + dir_.path() + "' && 7z t b.zip 2>&1", &out), 0) << out.toStdString();
  EXPECT_EQ(CopyZipArchive(dir_.file("none.zip"), dir_.file("c.zip")), 2);
  EXPECT_NE(CopyZipArchive(dir_.file("a.zip"), dir_.file("no/such/c.zip")), 0);

  ASSERT_EQ(RenameZipArchive(dir_.file("b.zip"), dir_.file("c.zip"), 0), 0);
  for (const char* n : {"b.z01", "b.z02", "b.zip"}) EXPECT_FALSE(Exists(dir_.file(n))) << n;
  EXPECT_EQ(ReadWholeFile(dir_.file("c.z02")), parts_[1]);
  EXPECT_EQ(RenameZipArchive(dir_.file("none.zip"), dir_.file("d.zip"), 0), 2);

  ASSERT_EQ(DeleteZipArchive(dir_.file("c.zip"), -1), 0);
  for (const char* n : {"c.z01", "c.z02", "c.zip"}) EXPECT_FALSE(Exists(dir_.file(n))) << n;
  // Deleting an archive that is already gone counts as success.
  EXPECT_EQ(DeleteZipArchive(dir_.file("c.zip"), -1), 0);
  EXPECT_TRUE(Exists(dir_.file("a.z01")));
}

TEST_F(SplitArchive, FailedRenameLeavesAllOldNames) {
  // The obstacle sits at the second part, where a rename working file by file would already have
  // moved the first. No file may end up under a new name, and the obstacle must keep its content.
  dir_.write("n.z02", "in the way");
  EXPECT_EQ(RenameZipArchive(dir_.file("a.zip"), dir_.file("n.zip"), 0), 183);
  for (const char* n : {"a.z01", "a.z02", "a.zip"}) EXPECT_TRUE(Exists(dir_.file(n))) << n;
  EXPECT_FALSE(Exists(dir_.file("n.z01")));
  EXPECT_EQ(ReadWholeFile(dir_.file("n.z02")), "in the way");
}

TEST_F(SplitArchive, RenameRetriesWhileTheObstacleLasts) {
  QString obstacle = dir_.write("n.zip", "in the way");
  std::thread remover([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ::unlink(EncodeFileName(obstacle).constData());
  });
  // Attempts a second apart (25 * 40 ms), 26 in all: time enough for the
  // remover however late a loaded machine runs it.
  int code = RenameZipArchive(dir_.file("a.zip"), dir_.file("n.zip"), 25);
  // Joined before the assertion: a fatal failure returns from the test, and destroying a thread
  // that is still joinable would end the whole process.
  remover.join();
  ASSERT_EQ(code, 0);
  EXPECT_EQ(ReadWholeFile(dir_.file("n.zip")), parts_[2]);

  // An obstacle that stays: the budget is spent and the rename gives up.
  dir_.write("m.zip", "stays");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(RenameZipArchive(dir_.file("n.zip"), dir_.file("m.zip"), 1), 183);
  // At least 26 * 40 = 1040 ms must have passed, so giving up at the first refusal would fail
  // here.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(26 * 40));
  EXPECT_TRUE(Exists(dir_.file("n.z01")));
}

TEST_F(SplitArchive, ReplacingPutsTheNewArchiveInPlaceAndRemovesTheOldPartsBeyondIt) {
  ASSERT_EQ(::geteuid(), 0u) << "keeping another group needs root";
  dir_.write("src/one.bin", "one");
  ASSERT_EQ(RunShell("cd '" + dir_.path() + "/src' && zip -q one.zip one.bin"), 0);
  struct Row {
    const char* name;
    const char* old;    // copied to n.zip first: a split or a single-file archive
    const char* fresh;  // replaces it
    QStringList after;
  } rows[] = {
      {"single over split", "a.zip", "src/one.zip", {"n.zip"}},
      {"split over single", "src/one.zip", "a.zip", {"n.z01", "n.z02", "n.zip"}},
      {"split over split", "a.zip", "a.zip", {"n.z01", "n.z02", "n.zip"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_EQ(CopyZipArchive(dir_.file(r.old), dir_.file("n.zip")), 0);
    // The old archive had one part more than any new one: it goes too.
    dir_.write("n.z03", "an older part");
    const QByteArray p = EncodeFileName(dir_.file("n.zip"));
    // The running user's archive, in another group.
    ASSERT_EQ(::chown(p.constData(), 0, 65534), 0);
    ASSERT_EQ(::chmod(p.constData(), 0640), 0);
    ASSERT_EQ(CopyZipArchive(dir_.file(r.fresh), dir_.file("w.zip")), 0);
    // Read before the switch, since w.zip no longer exists under that name afterwards.
    const QByteArray last = ReadWholeFile(dir_.file("w.zip"));
    ASSERT_EQ(ReplaceZipArchive(dir_.file("w.zip"), dir_.file("n.zip"), 0), 0);
    EXPECT_EQ(ReadWholeFile(dir_.file("n.zip")), last);
    QStringList left;
    for (const QString& name : FolderEntries(dir_.path()))
      if (name.startsWith(QLatin1String("n.")) || name.startsWith(QLatin1String("w."))) left << name;
    // The lists are compared in order. The row lists no w. name, so the new archive's temporary
    // files must be gone, and n.z03 with them.
    EXPECT_EQ(left, r.after);
    struct stat st {};
    ASSERT_EQ(::stat(p.constData(), &st), 0);
    // Mode and group come from the archive that was replaced, not from the new one.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_gid, 65534u);
    QByteArray out;
    EXPECT_EQ(RunShell("cd '" + dir_.path() + "' && 7z t n.zip 2>&1", &out), 0) << out.toStdString();
    // Clears the set for the next row, and leaves no n.zip for the missing-source call after the
    // loop.
    ASSERT_EQ(DeleteZipArchive(dir_.file("n.zip"), -1), 0);
  }
  EXPECT_EQ(ReplaceZipArchive(dir_.file("none.zip"), dir_.file("n.zip"), 0), 2);
}

TEST_F(SplitArchive, AKillAtAnyStepOfAReplacementLeavesOneWholeArchiveThatTheNextRunCompletes) {
  dir_.write("src/more.bin", RandomBytes(110000, 12));
  // Together the files hold 260000 bytes, which fills three parts of 65536 and leaves 63392 for
  // b.zip with its directory. The part counts in the rows rely on this.
  ASSERT_EQ(RunShell("cd '" + dir_.path() + "/src' && zip -q -0 -s 64k ../b.zip data.bin more.bin && zip -q one.zip more.bin"),
            0);
  struct Row {
    const char* name;
    const char* old;
    int oldParts;
    const char* fresh;
    int freshParts;
  } rows[] = {
      {"more parts over fewer", "a.zip", 2, "b.zip", 3},
      {"fewer parts over more", "b.zip", 3, "a.zip", 2},
      {"single over split", "a.zip", 2, "src/one.zip", 0},
      {"split over single", "src/one.zip", 0, "b.zip", 3},
  };
  for (const Row& r : rows) {
    const QList<QByteArray> old = SetOf(dir_.file(r.old), r.oldParts), fresh = SetOf(dir_.file(r.fresh), r.freshParts);
    // SetOf returns an empty list when a file is missing. Without this check, two empty lists
    // could later pass as a matching archive.
    ASSERT_FALSE(old.isEmpty() || fresh.isEmpty());
    // The number of steps is not known beforehand: stop grows until a child finishes without
    // reaching it. The limit of 40 keeps a hook that kills at every value from looping forever.
    for (int stop = 0;; ++stop) {
      SCOPED_TRACE(QString("%1, killed at step %2").arg(r.name).arg(stop).toStdString());
      ASSERT_LT(stop, 40);
      ASSERT_EQ(RunShell("cd '" + dir_.path() + "' && rm -f n.* w.* .vaultkeep-*"), 0);
      ASSERT_EQ(CopyZipArchive(dir_.file(r.old), dir_.file("n.zip")), 0);
      ASSERT_EQ(CopyZipArchive(dir_.file(r.fresh), dir_.file("w.zip")), 0);
      const pid_t pid = ::fork();
      if (pid == 0) {
        // Set in the child alone, so the parent's step counter stays at 0 and each fork starts
        // counting afresh. The copies made above do not run under the hook.
        gStopAt = stop;
        SwitchStepHook = StopAtStep;
        ::_exit(ReplaceZipArchive(dir_.file("w.zip"), dir_.file("n.zip"), 0) == 0 ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      if (WIFEXITED(status)) {
        // The switch ran to its end.
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_TRUE(SetOf(dir_.file("n.zip"), r.freshParts) == fresh);
        EXPECT_EQ(FolderEntries(dir_.path()).filter(".vaultkeep-").join(","), "");
        break;
      }
      ASSERT_TRUE(WIFSIGNALED(status));
      // One whole archive stays: the old one under its name or set aside
      // under a name of its own, or the new one.
      QStringList whole;
      // The new archive may still be complete under its temporary name, so w.zip counts as well as
      // n.zip.
      QStringList names = {"n.zip", "w.zip"};
      for (const QString& entry : FolderEntries(dir_.path()))
        if (entry.startsWith(".vaultkeep-old-") && entry.endsWith(".zip")) names << entry;
      for (const QString& name : names) {
        const QString path = dir_.file(name);
        // The full set is compared, not just the .zip, because a kill between two files can leave
        // old and new parts side by side under one name.
        if (SetOf(path, r.oldParts) == old || SetOf(path, r.freshParts) == fresh) {
          QByteArray out;
          EXPECT_EQ(RunShell("cd '" + dir_.path() + "' && 7z t '" + name + "' 2>&1", &out), 0) << out.toStdString();
          whole << name;
        }
      }
      EXPECT_FALSE(whole.isEmpty()) << FolderEntries(dir_.path()).join(",").toStdString();
      // The next run completes the switch: the new archive under its name, nothing else left.
      EXPECT_EQ(FinishZipSwitches(dir_.path()), 0);
      EXPECT_TRUE(SetOf(dir_.file("n.zip"), r.freshParts) == fresh) << FolderEntries(dir_.path()).join(",").toStdString();
      QByteArray out;
      EXPECT_EQ(RunShell("cd '" + dir_.path() + "' && 7z t n.zip 2>&1", &out), 0) << out.toStdString();
      QStringList left;
      // Besides journal and temporary names, this gathers parts numbered beyond the new set: with
      // freshParts 2, n.z03 yields 3 and is reported.
      for (const QString& name : FolderEntries(dir_.path()))
        if (name.startsWith(".vaultkeep-") || name.startsWith("w.") ||
            (name.startsWith("n.z") && name != "n.zip" && name.mid(3).toInt() > r.freshParts))
          left << name;
      EXPECT_EQ(left.join(","), "");
    }
  }
}

TEST_F(SplitArchive, AJournalOfAnotherLiveRunOrOfNobodyIsLeftAlone) {
  // A journal that names a file outside its folder is not ours: nothing happens.
  dir_.write(".vaultkeep-switch-planted", QByteArray("vaultkeep switch 1\nA\nR ") +
                                              QByteArray("a.zip").toHex() + " " + QByteArray("../x.zip").toHex() + "\n");
  // The source a.zip does exist, so the target outside the folder is what must stop this journal.
  // It is passed over without an error and stays in place.
  EXPECT_EQ(FinishZipSwitches(dir_.path()), 0);
  EXPECT_TRUE(Exists(dir_.file("a.zip")));
  EXPECT_TRUE(Exists(dir_.file(".vaultkeep-switch-planted")));

  // A journal whose writer lives is not taken up; once it is gone, it is.
  TSetSwitch plan;
  plan.Steps.append({'R', QString(), "a.zip", "z.zip"});
  {
    // The open journal object stands for the live writer, and the inner block ends its life. The
    // file itself has to outlast the object, as the next call works from it.
    TJournalFile journal;
    ASSERT_EQ(journal.Create(dir_.path(), ".vaultkeep-switch-", plan.Save() + kSwitchArmed), 0);
    EXPECT_EQ(FinishZipSwitches(dir_.path()), 0);
    EXPECT_TRUE(Exists(dir_.file("a.zip")));
  }
  EXPECT_EQ(FinishZipSwitches(dir_.path()), 0);
  EXPECT_FALSE(Exists(dir_.file("a.zip")));
  EXPECT_EQ(ReadWholeFile(dir_.file("z.zip")), parts_[2]);
  // The completed journal is removed, while the planted one is still there.
  EXPECT_EQ(FolderEntries(dir_.path()).filter(".vaultkeep-").join(","), ".vaultkeep-switch-planted");
}
