#include "platform/path_at.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <thread>

#include "platform/create_file.h"
#include "platform/file_attributes.h"
#include "platform/file_find.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "platform/replace_file.h"
#include "platform/symbolic_links.h"
#include "platform/whole_file.h"
#include "platform/win_errors.h"
#include "support/temp_dir.h"

namespace {

struct stat Lstat(const QString& path) {
  struct stat st {};
  ::lstat(EncodeFileName(path).constData(), &st);
  return st;
}

int Write(const QString& path, const QByteArray& data) {
  TReplaceFile file;
  if (int code = file.Open(path, true)) return code;
  if (::write(file.Handle(), data.constData(), size_t(data.size())) != data.size()) return -1;
  return file.Commit();
}

// A destination with an outside folder that a link below it leads to.
struct TTree {
  TTempDir tmp;
  QString dest = tmp.path() + QStringLiteral("/dest");
  QString outside = tmp.path() + QStringLiteral("/outside");
  QString secret;
  TTree() {
    tmp.write(QStringLiteral("dest/a.txt"), "mine");
    secret = tmp.write(QStringLiteral("outside/secret.txt"), "root only");
    EXPECT_TRUE(ForceDirectories(outside + QStringLiteral("/empty")));
    ::chmod(EncodeFileName(secret).constData(), 0600);
    EXPECT_EQ(CreateSymbolicLink(dest + QStringLiteral("/link"), outside), 0);
    EXPECT_EQ(CreateSymbolicLink(dest + QStringLiteral("/filelink"), secret), 0);
  }
  // What the outside folder holds, with modes and times: it must never change.
  QByteArray Outside() const {
    QByteArray out;
    RunShell(QStringLiteral("cd '%1' && find . -printf '%p %m %s %T@ %u\\n' | sort").arg(outside), &out);
    return out;
  }
};

QString Deep(const QString& base, int levels) {
  QString path = base;
  for (int i = 0; i < levels; ++i) path += QLatin1Char('/') + QString(250, QLatin1Char('a' + i % 26));
  return path;
}

}  // namespace

TEST(PathAt, CallsThroughALinkBelowAConfinedRootFailAndTouchNothingOutside) {
  TTree t;
  const QByteArray before = t.Outside();
  TConfinedTree tree;
  ASSERT_EQ(tree.Open(t.dest), 0);
  const QString via = t.dest + QStringLiteral("/link/");
  struct Row {
    const char* name;
    std::function<int()> call;
  } rows[] = {
      {"delete", [&] { return DeleteFilePath(via + QStringLiteral("secret.txt")); }},
      {"remove folder", [&] { return RemoveDirectoryPath(via + QStringLiteral("empty")); }},
      {"rename out", [&] {
         return RenameNoReplace(EncodeFileName(via + QStringLiteral("secret.txt")),
                                EncodeFileName(t.dest + QStringLiteral("/got")));
       }},
      {"rename in", [&] {
         return RenameNoReplace(EncodeFileName(t.dest + QStringLiteral("/a.txt")),
                                EncodeFileName(via + QStringLiteral("a.txt")));
       }},
      {"replace guard", [&] { return Write(via + QStringLiteral("new.txt"), "x"); }},
      {"replace name", [&] { return ReplaceFileName(t.dest + QStringLiteral("/a.txt"), via + QStringLiteral("secret.txt")); }},
      {"create", [&] {
         const int fd = CreateFileHandle(via + QStringLiteral("c.txt"), true);
         if (fd >= 0) ::close(fd);
         return fd >= 0 ? 0 : GetLastWinError();
       }},
      {"read-only", [&] { return FileSetAttr(via + QStringLiteral("secret.txt"), 1, true); }},
      {"times", [&] {
         FILETIME ft{};
         return SetFileTimes(via + QStringLiteral("secret.txt"), nullptr, &ft, true);
       }},
      {"list", [&] {
         TSearchRec sr;
         return FindFirst(via + QStringLiteral("*.*"), faAnyFile, sr);
       }},
      {"stat", [&] {
         struct stat st;
         return StatPath(via + QStringLiteral("secret.txt"), st);
       }},
      {"symbolic link", [&] { return CreateSymbolicLink(via + QStringLiteral("made"), QStringLiteral("/etc")); }},
      {"mode", [&] { return SetPathMode(via + QStringLiteral("secret.txt"), 0666); }},
      {"narrow mode", [&] { return NarrowFileMode(via + QStringLiteral("secret.txt"), 0); }},
  };
  for (const Row& row : rows) EXPECT_NE(row.call(), 0) << row.name;
  EXPECT_FALSE(ForceDirectories(t.dest + QStringLiteral("/a.txt/sub"))) << "a file where a folder belongs stays";
  EXPECT_EQ(t.Outside(), before);
  EXPECT_EQ(ReadWholeFile(t.dest + QStringLiteral("/a.txt")), "mine");
}

TEST(PathAt, ALinkAsTheLastPartIsTheEntryItself) {
  TTree t;
  const QByteArray before = t.Outside();
  TConfinedTree tree;
  ASSERT_EQ(tree.Open(t.dest), 0);
  const QString fileLink = t.dest + QStringLiteral("/filelink");
  FileSetAttr(fileLink, faReadOnly, true);
  FILETIME ft{};
  EXPECT_EQ(SetFileTimes(fileLink, nullptr, &ft, true), 0);
  EXPECT_EQ(FileGetAttr(t.dest + QStringLiteral("/link"), true) & faSymLink, faSymLink);
  EXPECT_FALSE(DirectoryExists(t.dest + QStringLiteral("/link")));
  EXPECT_EQ(t.Outside(), before);

  // Written over and deleted as links, never through them.
  EXPECT_EQ(ReplaceFileBytes(fileLink, "new"), 0);
  EXPECT_TRUE(S_ISREG(Lstat(fileLink).st_mode));
  EXPECT_EQ(ReadWholeFile(fileLink), "new");
  // Refused where the caller asks for it: the link stays.
  EXPECT_FALSE(ForceDirectories(t.dest + QStringLiteral("/link/made/deeper"), 0777, 0777, TLinkAtFolder::Refuse));
  EXPECT_EQ(GetLastWinError(), ERROR_CANT_RESOLVE_FILENAME);
  EXPECT_TRUE(S_ISLNK(Lstat(t.dest + QStringLiteral("/link")).st_mode));
  EXPECT_TRUE(ForceDirectories(t.dest + QStringLiteral("/link/made")));
  EXPECT_TRUE(S_ISDIR(Lstat(t.dest + QStringLiteral("/link")).st_mode));
  EXPECT_TRUE(S_ISDIR(Lstat(t.dest + QStringLiteral("/link/made")).st_mode));
  EXPECT_EQ(t.Outside(), before);

  ASSERT_EQ(CreateSymbolicLink(t.dest + QStringLiteral("/again"), t.outside), 0);
  EXPECT_EQ(DeleteFilePath(t.dest + QStringLiteral("/again")), 0);
  EXPECT_EQ(t.Outside(), before);
}

TEST(PathAt, ARootSwappedForALinkAfterOpenKeepsTheTree) {
  TTree t;
  const QByteArray before = t.Outside();
  TConfinedTree tree;
  ASSERT_EQ(tree.Open(t.dest), 0);
  const QString moved = t.tmp.path() + QStringLiteral("/moved");
  ASSERT_EQ(::rename(EncodeFileName(t.dest).constData(), EncodeFileName(moved).constData()), 0);
  ASSERT_EQ(CreateSymbolicLink(t.dest, t.outside), 0);

  EXPECT_EQ(Write(t.dest + QStringLiteral("/secret.txt"), "replaced"), 0);
  EXPECT_EQ(DeleteFilePath(t.dest + QStringLiteral("/a.txt")), 0);
  EXPECT_TRUE(ForceDirectories(t.dest + QStringLiteral("/new/sub")));
  EXPECT_EQ(ReadWholeFile(moved + QStringLiteral("/secret.txt")), "replaced");
  EXPECT_FALSE(PathExists(moved + QStringLiteral("/a.txt")));
  EXPECT_TRUE(S_ISDIR(Lstat(moved + QStringLiteral("/new/sub")).st_mode));
  EXPECT_EQ(t.Outside(), before);

  // Closed, the name means what it names again.
  tree.Close();
  EXPECT_FALSE(IsConfinedPath(t.dest + QStringLiteral("/x")));
  EXPECT_EQ(ReadWholeFile(t.dest + QStringLiteral("/secret.txt")), "root only");
}

TEST(PathAt, PathsOfAnyLengthAreReached) {
  TTempDir tmp;
  for (bool confined : {false, true}) {
    SCOPED_TRACE(confined ? "confined" : "plain");
    const QString base = tmp.path() + (confined ? QStringLiteral("/c") : QStringLiteral("/p"));
    ASSERT_TRUE(ForceDirectories(base));
    TConfinedTree tree;
    if (confined) {
      ASSERT_EQ(tree.Open(base), 0);
    }
    const QString deep = Deep(base, 18);
    ASSERT_GT(EncodeFileName(deep).size(), 4300);
    ASSERT_TRUE(ForceDirectories(deep));
    const QString file = deep + QStringLiteral("/f.txt");
    ASSERT_EQ(Write(file, "deep"), 0);
    QByteArray data;
    EXPECT_EQ(ReadFileBytes(file, data), 0);
    EXPECT_EQ(data, "deep");
    struct stat st;
    EXPECT_EQ(StatPath(file, st), 0);
    EXPECT_EQ(st.st_size, 4);
    TSearchRec sr;
    ASSERT_EQ(FindFirst(deep + QStringLiteral("/*.txt"), faAnyFile, sr), 0);
    EXPECT_EQ(sr.Name, QStringLiteral("f.txt"));
    FindClose(sr);
    EXPECT_EQ(FileSetAttr(file, faReadOnly, false), 0);
    EXPECT_EQ(FileGetAttr(file, false) & faReadOnly, faReadOnly);
    FILETIME ft{};
    EXPECT_EQ(SetFileTimes(file, nullptr, &ft, false), 0);
    EXPECT_EQ(RenameNoReplace(EncodeFileName(file), EncodeFileName(deep + QStringLiteral("/g.txt"))), 0);
    EXPECT_EQ(DeleteFilePath(deep + QStringLiteral("/g.txt")), 0);
    EXPECT_EQ(RemoveDirectoryPath(deep), 0);
    EXPECT_FALSE(PathExists(deep));
  }
}

TEST(PathAt, AFolderScopeReachesItsEntriesThroughTheFolderItOpened) {
  TTree t;
  const QByteArray before = t.Outside();
  {
    TFolderScope plain(t.dest);
    EXPECT_FALSE(plain.IsOpen()) << "outside a confined tree nothing is opened";
  }
  TConfinedTree tree;
  ASSERT_EQ(tree.Open(t.tmp.path()), 0);
  const QString file = t.dest + QStringLiteral("/a.txt");
  const QString fileLink = t.dest + QStringLiteral("/filelink");
  const QString moved = t.tmp.path() + QStringLiteral("/moved");
  FILETIME ft = UnixTimespecToFileTime(1000000000, 0);
  {
    TFolderScope scope(t.dest);
    ASSERT_TRUE(scope.IsOpen());
    EXPECT_EQ(FileSetAttr(file, faReadOnly, false), 0);
    EXPECT_EQ(FileGetAttr(file, false) & faReadOnly, faReadOnly);
    EXPECT_EQ(SetFileTimes(file, nullptr, &ft, false), 0);
    EXPECT_EQ(Lstat(file).st_mtime, 1000000000);
    // A link among its entries is the entry itself; one on the way below it still fails.
    EXPECT_EQ(SetFileTimes(fileLink, nullptr, &ft, true), 0);
    FileSetAttr(fileLink, faReadOnly, true);
    EXPECT_NE(FileSetAttr(t.dest + QStringLiteral("/link/secret.txt"), faReadOnly, true), 0);
    EXPECT_NE(Write(t.dest + QStringLiteral("/link/new.txt"), "x"), 0);
    EXPECT_EQ(t.Outside(), before);

    // The folder swapped for a link meanwhile: its entries stay in the folder the scope opened.
    ASSERT_EQ(::rename(EncodeFileName(t.dest).constData(), EncodeFileName(moved).constData()), 0);
    ASSERT_EQ(CreateSymbolicLink(t.dest, t.outside), 0);
    EXPECT_EQ(DeleteFilePath(fileLink), 0);
    EXPECT_FALSE(PathExists(moved + QStringLiteral("/filelink")));
    EXPECT_EQ(SetFileTimes(file, nullptr, &ft, false), 0);
    EXPECT_NE(SetFileTimes(t.dest + QStringLiteral("/secret.txt"), nullptr, &ft, false), 0);
    EXPECT_NE(Write(t.dest + QStringLiteral("/new.txt"), "x"), 0) << "the folder itself resolves afresh";
    EXPECT_EQ(t.Outside(), before);
  }
  // Without the scope the names resolve afresh: through the link is refused.
  EXPECT_NE(Write(t.dest + QStringLiteral("/secret.txt"), "again"), 0);
  EXPECT_EQ(t.Outside(), before);
}

TEST(PathAt, AFolderScopeSharedWithAWorkerTakesItsNewFilesInTheFolderItOpened) {
  TTree t;
  const QByteArray before = t.Outside();
  TConfinedTree tree;
  ASSERT_EQ(tree.Open(t.tmp.path()), 0);
  // A file that only has a name of the guard's form is no leftover of ours.
  t.tmp.write(QStringLiteral("dest/.vaultkeep-abc123.tmp"), "old");
  std::shared_ptr<const TSharedFolder> shared;
  {
    TFolderScope scope(t.dest);
    shared = scope.Shared();
    ASSERT_TRUE(shared);
  }
  // The worker holds the folder beyond the scope; the folder is swapped for a link meanwhile.
  const QString moved = t.tmp.path() + QStringLiteral("/moved");
  ASSERT_EQ(::rename(EncodeFileName(t.dest).constData(), EncodeFileName(moved).constData()), 0);
  ASSERT_EQ(CreateSymbolicLink(t.dest, t.outside), 0);
  auto writeOnAnotherThread = [&](const QString& path, const QByteArray& data) {
    int code = -1;
    std::thread([&] {
      TReplaceFile file;
      file.SetFolder(shared);
      code = file.Open(path, false);
      if (code == 0 && ::write(file.Handle(), data.constData(), size_t(data.size())) != data.size()) code = -1;
      if (code == 0) code = file.Commit();
    }).join();
    return code;
  };
  EXPECT_EQ(writeOnAnotherThread(t.dest + QStringLiteral("/new.txt"), "new"), 0);
  EXPECT_EQ(ReadWholeFile(moved + QStringLiteral("/new.txt")), "new");
  EXPECT_EQ(ReadWholeFile(moved + QStringLiteral("/.vaultkeep-abc123.tmp")), "old");
  // A name that is not directly in the folder resolves afresh: through the link is refused.
  EXPECT_NE(writeOnAnotherThread(t.dest + QStringLiteral("/empty/x.txt"), "x"), 0);
  EXPECT_EQ(t.Outside(), before);
}
