// The checks of the open task before it is saved or started.
#include "editor/task_checks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>

#include "foundation/path_utils.h"
#include "program/vk_settings.h"
#include "support/answering_prompter.h"
#include "support/temp_dir.h"
#include "task/backup_task.h"
#include "task/dest_overlap.h"
#include "task/time_period.h"

namespace {

// Each test gets a fresh fixture, so changes to the task or the recorded prompts in one test
// cannot reach another.
class TaskChecks : public ::testing::Test {
 protected:
  // The task reaches the user through this pointer. The tests set the answers in `prompts` and
  // read back the questions and errors it recorded.
  void SetUp() override { task.Prompts = &prompts; }
  // Replaces the whole source list, so calls do not add up. One mode applies to every entry, and
  // an empty second string stands for a source on an unlabelled volume.
  void Sources(std::initializer_list<std::pair<QString, QString>> paths, TSubDirMode mode = sdmNormal) {
    task.SourceList.clear();
    for (const auto& [path, volume] : paths) {
      auto entry = std::make_unique<TExtensionList>(NewPeriod(), mode);
      entry->SPath = entry->VPath = path;
      entry->VName = volume;
      task.SourceList.push_back(std::move(entry));
    }
  }
  // Must stay declared before the task, which is constructed from it; members are initialised in
  // order of declaration.
  TVkSettings prefs = FactorySettings();
  TBackupTask task{prefs};
  TAnsweringPrompter prompts;
  TTaskCheckDialogs dialogs;
};

// A trailing slash or trailing space is dropped, except that a bare root keeps its slash, also
// after a volume label. An empty folder name in the middle is filled in, so "/a//b" becomes
// "/a/NewDir/b", while the double slash at the start of a server path stays. A slash inside the
// label or a tab in the path makes it invalid; characters such as * and | do not.
TEST_F(TaskChecks, DestinationPathsAreCheckedAndNormalised) {
  struct Case {
    QString path;
    bool valid;
    QString normal;
  };
  const Case cases[] = {
      {"/mnt/bk/Old ", true, "/mnt/bk/Old"},
      {"/a//b", true, "/a/NewDir/b"},
      {"/a/b/", true, "/a/b"},
      {"/", true, "/"},
      {":Backup disk:/Data", true, ":Backup disk:/Data"},
      {":Backup disk:/", true, ":Backup disk:/"},
      {":Back/up:/Data", false, ""},
      {"/data/x\ty", false, ""},
      {"/data/x*y|z", true, "/data/x*y|z"},
      {"//server/share/x /", true, "//server/share/x"},
      {"", true, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidDestPath(c.path), c.valid) << c.path.toStdString();
    // An empty path counts as valid because it can still be chosen later, so there is no normal
    // form to compare here.
    if (c.valid && !c.path.isEmpty()) {
      EXPECT_EQ(NormalizeDestPath(c.path), c.normal) << c.path.toStdString();
    }
  }
}

// Saving writes the normalised destination and marks the task changed.
TEST_F(TaskChecks, TheDestinationIsSavedNormalised) {
  Sources({{"/x/a", ""}});
  task.Task.Dest.Destination = "/mnt/bk/Old ";
  // Starting from the saved state shows that the check itself sets esChanged when it rewrites the
  // path.
  task.EditStatus = esSaved;
  EXPECT_TRUE(CheckAndConfirmTask(task, dialogs, "Do you really want to save this task?"));
  EXPECT_EQ(task.Task.Dest.Destination, "/mnt/bk/Old");
  EXPECT_EQ(task.EditStatus, esChanged);
  // The question passed in is not put for its own sake; without a destructive option the check
  // passes silently.
  EXPECT_TRUE(prompts.asked.isEmpty());
}

TEST_F(TaskChecks, LayoutsAndDrivesOfTheSources) {
  // The messages are compared word for word, line breaks included, so a change of wording must be
  // made here too.
  const QString rootMessage =
      "Your destination is the root directory of the source drive!\nSelect another destination path or the backup "
      "method \"Separate directories for drives\"!";
  const QString namesMessage =
      "The selected method \"Separated by root directory\" requires\nunique names of the last subdirectory of each "
      "selected path!";
  const QString drivesMessage =
      "If a task contains more than one source drive, you must use\neither the method \"Separate files\" and "
      "\"Separate directories for drives\"\nor \"Zip archive(s)\" and \"Separated by drive and subdirectory\"!";
  struct Case {
    const char* name;
    int layout;
    QString dest;
    std::vector<std::pair<QString, QString>> sources;
    QString error;  // empty: passes
  };
  // A root destination is refused only on the source's own drive: ":Media:/" fails for a source
  // labelled Media and passes for an unlabelled one. Layout 0 accepts both the root and a mix of
  // drives. Layouts 3 and 5 need distinct last folders, compared with regard to case, so Docs and
  // docs may stand together, and a single source cannot clash. Volume labels are compared without
  // regard to case, so Stick and STICK are one drive.
  const Case cases[] = {
      {"root of the source drive, layout 1", 1, "/", {{"/x/a", ""}}, rootMessage},
      {"root of the source drive, layout 0", 0, "/", {{"/x/a", ""}}, ""},
      {"root of a labelled volume", 2, ":Media:/", {{"/x/a", "Media"}}, rootMessage},
      {"root of another volume", 2, ":Media:/", {{"/x/a", ""}}, ""},
      {"same last folder, layout 3", 3, "/bk", {{"/x/a/Docs", ""}, {"/y/b/Docs", ""}}, namesMessage},
      {"same last folder, other case", 3, "/bk", {{"/x/a/Docs", ""}, {"/y/b/docs", ""}}, ""},
      {"one source, layout 5", 5, "/bk", {{"/x/a/Docs", ""}}, ""},
      {"same last folder, layout 5", 5, "/bk", {{"/x/a/Docs", ""}, {"/y/b/Docs", ""}}, namesMessage},
      {"two plain sources, layout 1", 1, "/bk", {{"/x/a", ""}, {"/y/b", ""}}, ""},
      {"a plain and a labelled source, layout 1", 1, "/bk", {{"/x/a", ""}, {"/media/u/b", "Stick"}}, drivesMessage},
      {"a plain and a labelled source, layout 0", 0, "/bk", {{"/x/a", ""}, {"/media/u/b", "Stick"}}, ""},
      {"two volumes with the same label", 2, "/bk", {{"/media/a/x", "Stick"}, {"/media/b/y", "STICK"}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    task.SourceList.clear();
    for (const auto& [path, volume] : c.sources) {
      auto entry = std::make_unique<TExtensionList>(NewPeriod(), sdmNormal);
      entry->SPath = entry->VPath = path;
      entry->VName = volume;
      task.SourceList.push_back(std::move(entry));
    }
    task.Task.Dest.DestMode = c.layout;
    task.Task.Dest.Destination = c.dest;
    // The prompter collects errors across calls. Clearing them for each row lets the comparison
    // below prove that a refused row reports exactly one message and a passing row none.
    prompts.errors.clear();
    EXPECT_EQ(CheckAndConfirmTask(task, dialogs, "Q"), c.error.isEmpty());
    EXPECT_EQ(prompts.errors, c.error.isEmpty() ? QStringList() : QStringList{c.error});
  }
  // Two sources on volumes with one label share it; a plain one does not.
  Sources({{"/media/a/x", "Stick"}, {"/media/b/y", "stick"}});
  EXPECT_TRUE(SourcesShareVolume(task));
  Sources({{"/x/a", ""}, {"/media/b/y", "Stick"}});
  EXPECT_FALSE(SourcesShareVolume(task));
  // A source added later is measured against the others, the one it replaces left out.
  Sources({{"/x/a/Docs", ""}, {"/y/b/Mail", ""}});
  task.Task.Dest.DestMode = dmRootFolders;
  // With -1 nothing is left out, so "/z/Docs" clashes with "/x/a/Docs". With 0 that source is
  // being replaced, only "/y/b/Mail" remains to compare, and the path is accepted.
  EXPECT_FALSE(CheckMethodForSources(task, "/z/Docs", "", -1));
  EXPECT_TRUE(CheckMethodForSources(task, "/z/Docs", "", 0));
}

// The editor refuses exactly what the run refuses, links included; a
// destination that the source's walk leaves out is no overlap.
TEST_F(TaskChecks, OverlapsAreTheRunsRule) {
  // Real folders are needed because links are resolved on disk; string comparison alone would not
  // find that link/backup is data/backup.
  TTempDir tmp;
  QDir().mkpath(tmp.file("data/backup"));
  QDir().mkpath(tmp.file("other"));
  // The rows that go through the link would prove nothing without it, so the test stops here if it
  // cannot be made.
  ASSERT_EQ(symlink(tmp.file("data").toUtf8().constData(), tmp.file("link").toUtf8().constData()), 0);
  const QString overlapMessage = "Overlapping of source and destination directories is not allowed!";
  struct Case {
    const char* name;
    int layout;
    QString source, dest;
    TSubDirMode mode;
    bool refused;
    QStringList subDirs = {};  // below the source
    bool includeDirs = false;
    QStringList masks = {};
  };
  const QString data = tmp.file("data");
  // Whether a destination below the source is refused depends on whether the walk would reach it:
  // sdmFiles, sdmPortable, an excluded folder or a matching folder mask all keep the walk out. The
  // source folder itself as destination is still refused under sdmPortable. A source inside the
  // destination is refused under layout 1 but not layout 0. For the root row, section() takes the
  // first folder of the temporary path, so with /tmp/abc the exclusion is "tmp/" and the
  // destination below it is not reached.
  const Case cases[] = {
      {"destination inside a source", 2, data, tmp.file("data/backup"), sdmNormal, true},
      {"inside a source of its own files only", 2, data, tmp.file("data/backup"), sdmFiles, false},
      {"inside a source through a link", 2, data, tmp.file("link/backup"), sdmNormal, true},
      {"a source inside the destination, layout 0", 0, tmp.file("data/backup/x"), data, sdmNormal, false},
      {"a source inside the destination, layout 1", 1, tmp.file("data/backup/x"), data, sdmNormal, true},
      {"apart", 1, data, tmp.file("other"), sdmNormal, false},
      {"inside a source that excludes it", 2, data, tmp.file("data/backup"), sdmNormal, false, {"backup/"}},
      {"below a folder the source excludes", 2, data, tmp.file("link/backup/x"), sdmNormal, false, {"backup/"}},
      {"inside a source that excludes another folder", 2, data, tmp.file("data/backup"), sdmNormal, true, {"other/"}},
      {"excluded by a folder mask", 2, data, tmp.file("data/backup/x"), sdmNormal, false, {}, false, {"back*"}},
      {"a selection by inclusion walks every folder", 2, data, tmp.file("data/backup"), sdmNormal, true, {"x/"}, true},
      {"inside a source without subfolders", 2, data, tmp.file("data/backup"), sdmPortable, false},
      {"the folder of a source without subfolders", 2, data, data, sdmPortable, true},
      {"the root with its other folders excluded", 2, "/", tmp.file("data/backup"), sdmNormal, false,
       {tmp.path().section('/', 1, 1) + "/"}},
      {"the root", 2, "/", tmp.file("data/backup"), sdmNormal, true, {"nothing/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sources({{c.source, ""}}, c.mode);
    TExtensionList& entry = *task.SourceList.front();
    // The list holds full paths, so the row's "backup/" is stored as the source path followed by
    // "backup/".
    for (const QString& sub : c.subDirs) entry.SubDirList.Add(AddTrailingDelimiter(c.source) + sub, false);
    // When set, the listed folders are a selection rather than exclusions. The walk then still
    // passes through the others, so listing "x/" does not take data/backup out of it.
    entry.IncludeDirs = c.includeDirs;
    entry.DirMask = c.masks;
    task.Task.Dest.DestMode = c.layout;
    task.Task.Dest.Destination = c.dest;
    prompts.errors.clear();
    QString source;
    // The rule and the editor's check below are asserted on the same row, so the two cannot drift
    // apart unnoticed. The last argument receives the path of the source that overlaps and is read
    // only after a refusal.
    EXPECT_EQ(DestOverlapsSource(task.Task, task.SourceList, c.dest, &source), c.refused);
    if (c.refused) {
      EXPECT_EQ(source, c.source);
    }
    EXPECT_EQ(CheckAndConfirmTask(task, dialogs, "Q"), !c.refused);
    EXPECT_EQ(prompts.errors, c.refused ? QStringList{overlapMessage} : QStringList());
  }
}

// An empty destination is chosen in the picker, and that choice is tested for
// overlaps too; no source, no FTP server or a cancelled picker stop.
TEST_F(TaskChecks, AnEmptyDestinationIsChosenAndStillTested) {
  QStringList offered;
  QString choice;
  // The lambda captures by reference, so each row changes the picker's answer by assigning
  // `choice`, without installing a new callback.
  dialogs.SelectDestDir = [&](const QString& start) {
    offered << start;
    return choice;
  };
  Sources({{"/srv/data", ""}});
  task.Task.Dest.DestMode = dmFullPath;
  struct Case {
    QString choice;
    bool answer, passes;
    QStringList errors;
  };
  // A path below /srv/data is refused with an error although it came from the picker. A cancelled
  // picker and a cancelled question both stop without one, since the user already knows why.
  const Case cases[] = {
      {"/srv/data/bk", true, false, {"Overlapping of source and destination directories is not allowed!"}},
      {"/mnt/bk", true, true, {}},
      {"", true, false, {}},        // picker cancelled
      {"/mnt/bk", false, false, {}},  // the question answered with Cancel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice.toStdString());
    // The destination must be empty again for every row, or the question and the picker would be
    // skipped.
    task.Task.Dest.Destination.clear();
    choice = c.choice;
    prompts.answer = c.answer;
    prompts.errors.clear();
    prompts.asked.clear();
    EXPECT_EQ(CheckTaskSettings(task, dialogs), c.passes);
    EXPECT_EQ(prompts.asked, QStringList{"Please select a destination directory for your backup!"});
    EXPECT_EQ(prompts.errors, c.errors);
  }
  // The last row left the answer at Cancel, which would stop the checks that follow.
  prompts.answer = true;

  task.SourceList.clear();
  prompts.errors.clear();
  EXPECT_FALSE(CheckTaskSettings(task, dialogs));
  EXPECT_EQ(prompts.errors, QStringList{"You must select at least one directory for backup!"});

  Sources({{"/srv/data", ""}});
  task.Task.Dest.BuFtp = true;
  bool ftpOk = false;
  // The result stands for closing the FTP dialog with OK or Cancel. Cancel stops the check; OK
  // lets it pass and marks the saved task as changed.
  dialogs.EditFtpSettings = [&] { return ftpOk; };
  EXPECT_FALSE(CheckTaskSettings(task, dialogs));
  ftpOk = true;
  task.EditStatus = esSaved;
  EXPECT_TRUE(CheckTaskSettings(task, dialogs));
  EXPECT_EQ(task.EditStatus, esChanged);
  task.Task.Dest.FtpPar.Host = "h";
  task.Task.Dest.FtpPar.Username = "u";
  prompts.asked.clear();
  EXPECT_TRUE(CheckTaskSettings(task, dialogs));
  EXPECT_TRUE(prompts.asked.isEmpty());
}

TEST_F(TaskChecks, DestructiveOptionsAreConfirmed) {
  Sources({{"/srv/data", ""}});
  task.Task.Dest.Destination = "/mnt/bk";
  task.Task.Processing.DeleteSource = true;
  task.Task.Mode.ArchBit = true;  // "Full (new)"
  const QString q = "Do you really want to save this task?";
  const QString deleteQuestion =
      "You selected the option \"Delete source files after backup\"!\nAfter a successful backup, the files will be "
      "deleted at source!\n" + q;
  const QString modeQuestion =
      "You selected one of the backup modes \"Full\", \"Differential\" or \"Incremental\"!\nThis will delete the "
      "destination directory before backup!\n" + q;
  struct Case {
    int layout;
    bool answer;
    QStringList asked;
  };
  // With a folder layout both questions come, the deletion of sources first. A zip layout skips
  // the warning about deleting the destination directory. Cancel on the first question ends the
  // check, so the second is not asked.
  const Case cases[] = {
      {dmOneFolder, true, {deleteQuestion, modeQuestion}},
      {dmOneZip, true, {deleteQuestion}},
      {dmOneFolder, false, {deleteQuestion}},
  };
  for (const Case& c : cases) {
    task.Task.Dest.DestMode = c.layout;
    prompts.answer = c.answer;
    prompts.asked.clear();
    EXPECT_EQ(CheckAndConfirmTask(task, dialogs, q), c.answer) << c.layout;
    EXPECT_EQ(prompts.asked, c.asked) << c.layout;
  }
  // Neither option: nothing is asked.
  task.Task.Processing.DeleteSource = false;
  task.Task.Mode.ArchBit = false;
  prompts.asked.clear();
  EXPECT_TRUE(ConfirmDestructiveOptions(task, q));
  EXPECT_TRUE(prompts.asked.isEmpty());
}

TEST_F(TaskChecks, OverlappingSourcesForAddingAndReplacing) {
  Sources({{"/d/a", ""}, {"/d/b/c", ""}});
  // This source covers only the files directly in /d/b/c, so a folder below it does not overlap.
  task.SourceList[1]->SubDirMode = sdmFiles;
  // The result is the index of the overlapping source, or -1 for none. The last argument leaves
  // out the source being replaced, so "/d/a/x" hits source 0 when added and nothing when it
  // replaces source 0.
  EXPECT_EQ(FindOverlappingSource(task, "/d/a/x", false, -1), 0);
  EXPECT_EQ(FindOverlappingSource(task, "/d/a/x", false, 0), -1);
  EXPECT_EQ(FindOverlappingSource(task, "/d/b/c/x", false, -1), -1);  // own files only
  EXPECT_EQ(FindOverlappingSource(task, "/d/b", false, -1), -1);
  // This search also looks upwards: "/d/b" contains source 1, which the call above does not
  // report.
  EXPECT_EQ(FindAnyOverlappingSource(task, "/d/b", -1), 1);
  // Paths are compared by whole folder names; "/d/ab" begins with the characters of "/d/a" but is
  // not inside it.
  EXPECT_EQ(FindAnyOverlappingSource(task, "/d/ab", -1), -1);
}

}  // namespace
