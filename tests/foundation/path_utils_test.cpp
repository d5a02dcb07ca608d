#include "foundation/path_utils.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {
struct Row {
  const char* name;
  QString actual;
  const char* expected;
};

void Check(std::initializer_list<Row> rows) {
  for (const auto& r : rows) EXPECT_EQ(r.actual, QString::fromUtf8(r.expected)) << r.name;
}

const QString S(const char* s) { return QString::fromUtf8(s); }
}  // namespace

TEST(PathUtils, ExtensionsAndNames) {
  Check({
      {"ext of tar.gz", GetExtNoDot(S("archive.tar.gz")), "gz"},
      {"ext of name ending in dot", GetExtNoDot(S("name.")), ""},
      {"ext of dotted folder", GetExtNoDot(S("/dir.x/file")), ""},
      {"remove ext dotted folder", RemoveFileExt(S("/dir.x/file")), "/dir.x/file"},
      {"remove ext", RemoveFileExt(S("report.txt")), "report"},
      {"replace ext", ReplaceFileExt(S("a.txt"), S("log")), "a.log"},
      {"replace ext dotted", ReplaceFileExt(S("a.txt"), S(".log")), "a.log"},
      {"replace ext empty", ReplaceFileExt(S("a.txt"), S("")), "a"},
      {"replace ext of empty name", ReplaceFileExt(S(""), S("log")), ""},
      {"add ext mode 2 after dot", AddFileExt(S("a."), S("txt"), 2), "a.txt"},
      {"add ext mode 2 doubles", AddFileExt(S("a.txt"), S("txt"), 2), "a.txt.txt"},
      {"add ext mode 0 new", AddFileExt(S("backup"), S(".zip"), 0), "backup.zip"},
      {"add ext mode 0 dated", AddFileExt(S("backup.2024"), S("zip"), 0), "backup.2024.zip"},
      {"add ext mode 0 present", AddFileExt(S("backup.ZIP"), S("zip"), 0), "backup.ZIP"},
      {"add ext mode 1", AddFileExt(S("a.txt"), S("log"), 1), "a.log"},
      {"insert before ext", InsertBeforeExt(S("/x/a.txt"), S("_1")), "/x/a_1.txt"},
      {"insert before new ext", InsertBeforeNewExt(S("a.txt"), S("_1"), S("zip")), "a_1.zip"},
      {"expand to dir", ExpandToDir(S("/tasks"), S("job"), S("buj")), "/tasks/job.buj"},
      {"expand absolute stays", ExpandToDir(S("/tasks"), S("/other.buj"), S("buj")), "/other.buj"},
      {"expand with dot no ext", ExpandToDir(S("/tasks/"), S("my.job"), S(".buj")), "/tasks/my.job"},
      {"expand no dir", ExpandToDirEx(S(""), S("job"), S("buj")), "job.buj"},
      {"join", JoinPath(S("/a"), S("b")), "/a/b"},
      {"join empty name", JoinPath(S("/a"), S("")), "/a"},
      {"last dir name", ExtractLastDirName(S("/data/sub/")), "sub"},
      {"replace invalid", ReplaceInvalidChars(S("a/b\tc"), QLatin1Char('_')), "a_b_c"},
  });
  EXPECT_FALSE(IsValidFileName(S("a/b")));
  EXPECT_TRUE(IsValidFileName(S("a?b:c\\d")));  // ordinary characters here
  EXPECT_FALSE(IsNotDotDirEx(S("~tmp"), {QLatin1Char('~')}));
  EXPECT_FALSE(IsNotDotDir(S("..")));
  EXPECT_TRUE(IsNotDotDir(S(".hidden")));
  EXPECT_TRUE(MatchesMaskNonEmpty(S("*.TXT"), S("a.txt")));
  EXPECT_FALSE(MatchesMaskNonEmpty(S(""), S("a.txt")));
  EXPECT_TRUE(MatchesMask(S("file1.doc"), S("file[0-9].doc")));
  EXPECT_FALSE(MatchesMask(S("filex.doc"), S("file[!x].doc")));
  // After a star: a plain character in either case, outside ASCII too, a set, a
  // question mark, and a star that must try each later place of its character.
  const struct {
    const char* name;
    const char* mask;
    bool match;
  } afterStar[] = {{"report.Bak3.txt", "*.bak*", true},  {"report.bak", "*.bak*", true},
                   {"report.ba", "*.bak*", false},       {"CAF\xc3\x89.txt", "*\xc3\xa9.*", true},
                   {"file7.doc", "*[0-9].doc", true},    {"filex.doc", "*[0-9].doc", false},
                   {"a.b.c", "*.c", true},               {"abab", "*ab", true},
                   {"abx", "*?x", true},                 {"x", "*?x", false}};
  for (const auto& c : afterStar)
    EXPECT_EQ(MatchesMask(QString::fromUtf8(c.name), QString::fromUtf8(c.mask)), c.match) << c.name << " " << c.mask;
}

TEST(PathUtils, FoldersAndRelations) {
  EXPECT_FALSE(IsInDir(S("/data"), S("/database")));
  EXPECT_TRUE(IsInDir(S("/data"), S("/data/x")));
  EXPECT_TRUE(IsInDir(S("/data/"), S("/data")));
  EXPECT_FALSE(IsInDir(S("/data"), S("/DATA/x")));  // case-sensitive
  EXPECT_FALSE(IsInDir(S(""), S("/data")));
  EXPECT_TRUE(SameDirPath(S("/a/b"), S("/a/b/")));
  EXPECT_FALSE(SameDirPath(S("/a/b"), S("/a/B")));
  EXPECT_FALSE(SameDirText(S(""), S("")));
  Check({
      {"relative below", MakeRelativePath(S("/data"), S("/data/x/y.txt")), "x/y.txt"},
      {"relative outside", MakeRelativePath(S("/data"), S("/other/y.txt")), "/other/y.txt"},
      {"relative same", MakeRelativePath(S("/data"), S("/data/")), ""},
      {"relative other case", MakeRelativePath(S("/data"), S("/Data/x")), "/Data/x"},
      {"absolute", MakeAbsolutePath(S("/base"), S("x/y")), "/base/x/y"},
      {"absolute stays", MakeAbsolutePath(S("/base"), S("/x")), "/x"},
      {"expand dots", ExpandRelativePath(S("/a/b"), S("../c/./d")), "/a/c/d"},
      {"expand above root", ExpandRelativePath(S("/a"), S("../../x")), "/x"},
      {"common", CommonPath(S("/data/photos/2020"), S("/data/photos/2021")), "/data/photos/"},
      {"common case-sensitive", CommonPath(S("/Data/x"), S("/data/x")), "/"},
      {"common none", CommonPath(S("a/x"), S("b/x")), ""},
      {"common equal", CommonPath(S("/a/b"), S("/a/b/")), "/a/b"},
      {"parent", ExtractParentDir(S("/data/sub")), "/data"},
      {"parent trailing", ExtractParentDir(S("/data/sub/")), "/data"},
      {"parent of top", ExtractParentDir(S("/data")), "/"},
      {"parent of root", ExtractParentDir(S("/")), "/"},
      {"remove drive", RemoveDrive(S("/a/b")), "a/b"},
      {"remove drive relative", RemoveDrive(S("a/b")), "a/b"},
      {"drive", ExtractFileDrive(S("/home/x")), "/"},
      {"label drive", ExtractFileDrive(S(":BACKUP:/x/y")), ":BACKUP:"},
      {"no drive", ExtractFileDrive(S("x/y")), ""},
      {"to unix", DosPathToUnixPath(S("a\\b")), "a/b"},
  });
  EXPECT_TRUE(IsAbsolutePath(S(":USB:/x")));
  EXPECT_FALSE(IsAbsolutePath(S("a:b")));
  EXPECT_TRUE(IsDriveRoot(S("/")));
  EXPECT_TRUE(IsDriveRoot(S("")));
  EXPECT_TRUE(IsDriveRoot(S(":USB:/")));
  EXPECT_FALSE(IsDriveRoot(S("/x")));
}

TEST(PathUtils, ShortenPath) {
  const QString p = S("/home/name/documents/report.docx");  // 32 characters
  Check({
      {"short enough", ShortenPath(p, 40), "/home/name/documents/report.docx"},
      {"exact length shortened", ShortenPath(p, 32), "/home/name/.../report.docx"},
      {"two levels", ShortenPath(p, 25), "/home/.../report.docx"},
      {"root only", ShortenPath(p, 18), "/.../report.docx"},
      {"tail", ShortenPath(p, 10), "...ort.docx"},
      {"no delimiter", ShortenPath(S("LongFileName.txt"), 10), "...Name.txt"},
      {"tiny max", ShortenPath(p, 3), "/home/name/documents/report.docx"},
  });
}

TEST(PathUtils, NearestExistingDirEndsAtTheRoot) {
  TTempDir dir;
  dir.write(S("a/f"), "x");
  EXPECT_EQ(NearestExistingDir(dir.file(S("a/b/c/d")), S("DEF")), dir.file(S("a")));
  EXPECT_EQ(NearestExistingDir(dir.path(), S("DEF")), dir.path());
  EXPECT_EQ(NearestExistingDir(S("/no-such-top/b/c"), S("DEF")), S("DEF"));
  EXPECT_EQ(NearestExistingDir(S("relative/x"), S("DEF")), S("DEF"));
  EXPECT_EQ(NearestExistingDir(S(""), S("DEF")), S("DEF"));
}
