/*
 * Checks wildcard matching, folder searches, plain folder listings and the reading of files ahead
 * of a walk. The search tests share a small folder of files, links and a subfolder, and run
 * FindFirst, then FindNext until it returns a code other than 0. The read-ahead tests judge by the
 * page cache: they drop files from it, start the read-ahead and ask the kernel which pages have
 * come back. Those that measure the cache skip themselves where it cannot be dropped, and the test
 * with a stalled open needs root.
 */
#include "platform/file_find.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QMap>
#include <QSet>

#include "platform/file_attributes.h"
#include "platform/name_codec.h"
#include "platform/win_errors.h"
#include "support/ledger_sandbox.h"
#include "support/open_stall.h"
#include "support/run_as.h"
#include "support/temp_dir.h"

namespace {

struct TPatternCase {
  const char* name;
  const char* pattern;
  bool matches;
};

TEST(MatchesFindPattern, WindowsWildcardRules) {
  // Two rows need care. "*ab?" on "abcabd" must not settle for the first "ab", which would leave
  // "abd" over; the star has to grow to "abc". "*x.*" on "a.bx" matches because the trailing .*
  // may stand for nothing, which leaves "*x".
  const TPatternCase cases[] = {
      {"Makefile", "*.*", true},         // *.* takes names without a dot
      {"a.b.c", "*.*", true},
      {"X", "X.*", true},                // a trailing .* also matches the bare name
      {"x", "X.*", true},                // case-insensitive
      {"X.txt", "X.*", true},
      {"XY", "X.*", false},
      {"a.bx", "*x.*", true},
      {"anything", "*", true},
      {"readme.TXT", "*.txt", true},
      {"readme.txt.bak", "*.txt", false},
      {"archive.buj", "*.buj", true},
      {"archive.buj2", "*.buj", false},
      {"abc", "a?c", true},
      {"ac", "a?c", false},
      {"abbc", "a?c", false},
      {"abcabd", "*ab?", true},
      {"Straße.TXT", "STRASSE.txt", false},  // folding is per character, no expansion
      {"Ärger.doc", "ä*.DOC", true},
      {"file", "file", true},
      {"file", "File", true},  // the pattern rule itself; exact names are looked up as given
  };
  for (const auto& c : cases)
    EXPECT_EQ(MatchesFindPattern(QString::fromUtf8(c.name), QString::fromUtf8(c.pattern)), c.matches)
        << c.name << " ~ " << c.pattern;
}

class FindFirstTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.write("Makefile", "all:");
    tmp_.write("a.txt", "a");
    tmp_.write("B.TXT", "bb");
    tmp_.write(".hidden", "h");
    tmp_.write("sub/inner.txt", "i");
    ASSERT_EQ(symlink("sub", path("dirlink").constData()), 0);
    ASSERT_EQ(symlink("a.txt", path("filelink").constData()), 0);
    ASSERT_EQ(symlink("missing", path("dangling").constData()), 0);
  }
  QByteArray path(const char* name) const { return EncodeFileName(tmp_.file(QString::fromUtf8(name))); }

  // Gathers the names into a set, so neither the listing's order nor a repeated name shows in the
  // result. FindClose runs even when FindFirst failed.
  QSet<QString> List(const QString& pattern, int attr, int* firstCode = nullptr) {
    QSet<QString> names;
    TSearchRec sr;
    int code = FindFirst(tmp_.file(pattern), attr, sr);
    if (firstCode) *firstCode = code;
    if (code == 0) {
      do names.insert(sr.Name);
      while (FindNext(sr) == 0);
    }
    FindClose(sr);
    return names;
  }

  TLedgerSandbox ledger_;
  TTempDir tmp_;
};

TEST_F(FindFirstTest, PatternAndAttributeFilterTable) {
  using S = QSet<QString>;
  // The attribute argument mostly widens the result: faDirectory adds folders but keeps the files,
  // and .hidden is still missing because the hidden bit was not asked for. faFoldersOnly is the
  // one that narrows, and it drops "." and ".." too.
  struct TCase {
    const char* what;
    const char* pattern;
    int attr;
    S expected;
  } cases[] = {
      {"everything", "*.*", faAnyFile,
       S{".", "..", "Makefile", "a.txt", "B.TXT", ".hidden", "sub", "dirlink", "filelink", "dangling"}},
      {"files only, hidden included", "*", faAnyFileNoDirs,
       S{"Makefile", "a.txt", "B.TXT", ".hidden", "filelink", "dangling"}},
      {"plain filter hides dot files and folders", "*", 0, S{"Makefile", "a.txt", "B.TXT", "filelink", "dangling"}},
      {"extension case-insensitive", "*.txt", 0, S{"a.txt", "B.TXT"}},
      {"folders need the folder bit", "*", faDirectory, S{".", "..", "Makefile", "a.txt", "B.TXT", "sub", "dirlink",
                                                          "filelink", "dangling"}},
      {"folders alone, links to folders too", "*", faAnyFile | faFoldersOnly, S{"sub", "dirlink"}},
      {"trailing .* finds the bare name", "Makefile.*", 0, S{"Makefile"}},
      {"question mark", "?.txt", 0, S{"a.txt", "B.TXT"}},
      {"no match", "*.zip", faAnyFile, S{}},
  };
  for (const auto& c : cases) EXPECT_EQ(List(QString::fromUtf8(c.pattern), c.attr), c.expected) << c.what;
}

TEST_F(FindFirstTest, EntriesDescribeThemselves) {
  TSearchRec sr;
  ASSERT_EQ(FindFirst(tmp_.file("B.TXT"), faAnyFile, sr), 0);
  EXPECT_EQ(sr.Size, 2);
  EXPECT_EQ(sr.Attr & (faDirectory | faSymLink), 0);
  EXPECT_EQ(sr.FindData.cFileName, QStringLiteral("B.TXT"));

  // A link is described as itself, with size 0, but gains the folder bit from what it leads to.
  // The dangling link below leads nowhere and so has the link bit alone.
  ASSERT_EQ(FindFirst(tmp_.file("dirlink"), faAnyFile, sr), 0);
  EXPECT_EQ(sr.Attr & (faDirectory | faSymLink), faDirectory | faSymLink);
  EXPECT_EQ(sr.FindData.dwReserved0, IO_REPARSE_TAG_SYMLINK);
  EXPECT_EQ(sr.Size, 0);

  ASSERT_EQ(FindFirst(tmp_.file("dangling"), faAnyFile, sr), 0);
  EXPECT_EQ(sr.Attr & (faDirectory | faSymLink), faSymLink);

  ASSERT_EQ(FindFirst(tmp_.file(".hidden"), faAnyFile, sr), 0);
  EXPECT_TRUE(sr.Attr & faHidden);
  // An exact name gives a single entry, so the first FindNext already reports the end, and asking
  // again gives the same code.
  ASSERT_EQ(FindFirst(tmp_.file("sub"), faAnyFile, sr), 0);
  EXPECT_EQ(sr.Attr, faDirectory);
  EXPECT_EQ(FindNext(sr), ERROR_NO_MORE_FILES);
  EXPECT_EQ(FindNext(sr), ERROR_NO_MORE_FILES);
}

TEST_F(FindFirstTest, ArchiveBitFromTheLedgerUnlessLeftUnasked) {
  // True as the third argument clears the bit, which a new file otherwise has.
  ASSERT_EQ(ChangeFileAttr(tmp_.file("a.txt"), faArchive, true, false), 0);
  // Runs once by exact name and once by wildcard, so both ways of searching must agree on the bit;
  // "a.*" matches a.txt alone here.
  for (const char* pattern : {"a.txt", "a.*"}) {
    TSearchRec sr;
    ASSERT_EQ(FindFirst(tmp_.file(pattern), faAnyFile, sr), 0);
    EXPECT_EQ(sr.Attr & faArchive, 0) << pattern;
    // With faNoArchiveBit the ledger's answer is left out, so the bit reads as set although it was
    // cleared above.
    ASSERT_EQ(FindFirst(tmp_.file(pattern), faAnyFile | faNoArchiveBit, sr), 0);
    EXPECT_EQ(sr.Attr & faArchive, faArchive) << pattern;
  }
}

TEST_F(FindFirstTest, ErrorCodes) {
  TSearchRec sr;
  EXPECT_EQ(FindFirst(tmp_.file("*.zip"), faAnyFile, sr), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FindFirst(tmp_.file("nope.txt"), faAnyFile, sr), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FindFirst(tmp_.file("A.TXT"), faAnyFile, sr), ERROR_FILE_NOT_FOUND);  // exact names keep their case
  // A missing folder gives the path error, by wildcard or exact name, while a missing name in an
  // existing folder gives the file error.
  EXPECT_EQ(FindFirst(tmp_.file("nodir/*.*"), faAnyFile, sr), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(FindFirst(tmp_.file("nodir/x"), faAnyFile, sr), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(FindFirst(tmp_.file("sub/"), faAnyFile, sr), ERROR_FILE_NOT_FOUND);
  // Names match, but the filter excludes them all.
  EXPECT_EQ(FindFirst(tmp_.file("su*"), 0, sr), ERROR_NO_MORE_FILES);
  EXPECT_EQ(FindFirst(tmp_.file("sub"), 0, sr), ERROR_NO_MORE_FILES);
  EXPECT_EQ(FindFirst(tmp_.file("*.txt"), faAnyFile | faFoldersOnly, sr), ERROR_NO_MORE_FILES);
  EXPECT_EQ(FindFirst(tmp_.file("a.txt"), faAnyFile | faFoldersOnly, sr), ERROR_NO_MORE_FILES);
  EXPECT_FALSE(sr.FindHandle);

  // An empty folder still lists "." and "..", so it counts as readable.
  TTempDir empty;
  EXPECT_EQ(FindFirst(empty.file("*.*"), faAnyFile, sr), 0);
  // "." and ".." match the pattern but are filtered out as folders, so the code says no more
  // files, not that none was found.
  EXPECT_EQ(FindFirst(empty.file("*.*"), faAnyFileNoDirs, sr), ERROR_NO_MORE_FILES);
}

TEST_F(FindFirstTest, UnreadableFolderGivesAccessDenied) {
  // The outer folder is opened to other users so that the refusal can come only from sub, which is
  // closed to them next.
  ASSERT_EQ(chmod(EncodeFileName(tmp_.path()).constData(), 0755), 0);
  ASSERT_EQ(chmod(path("sub").constData(), 0700), 0);
  int code = RunAsNobody([&] {
    TSearchRec sr;
    return FindFirst(tmp_.file("sub/*.*"), faAnyFile, sr);
  });
  EXPECT_EQ(code, ERROR_ACCESS_DENIED);
}

TEST_F(FindFirstTest, UndecodableNamesRoundTrip) {
  // A lone 0xE9 before a dot is not valid UTF-8, so the name is built from raw bytes. It must
  // decode to something that encodes back to the same byte, or the file could be listed but not
  // found again.
  QByteArray raw = EncodeFileName(tmp_.path()) + "/caf\xe9.txt";
  FILE* f = fopen(raw.constData(), "w");
  ASSERT_TRUE(f);
  fclose(f);
  QSet<QString> names = List(QStringLiteral("caf*.txt"), 0);
  ASSERT_EQ(names.size(), 1);
  EXPECT_EQ(EncodeFileName(*names.begin()), QByteArray("caf\xe9.txt"));
  TSearchRec sr;
  EXPECT_EQ(FindFirst(DecodeFileName(raw), 0, sr), 0);
}

// A folder whose entries take many reads of the kernel's listing: every one
// comes exactly once, through a search and through an open folder alike.
TEST(FindFirstBigFolder, ListsEveryEntryOnce) {
  TTempDir tmp;
  // With 1500 names of at least 121 bytes, the listing holds over 180 KB of names.
  const QString pad(120, QLatin1Char('n'));
  QSet<QString> made;
  for (int i = 0; i < 1500; ++i) {
    const QString name = pad + QString::number(i);
    tmp.write(name, "");
    made.insert(name);
  }
  tmp.write(QStringLiteral("d1/x"), "x");
  made.insert(QStringLiteral("d1"));

  QSet<QString> found;
  // Counted apart from the set, which would swallow a name delivered twice. Count and set together
  // prove that each of the 1501 names comes once.
  int entries = 0;
  TSearchRec sr;
  for (int code = FindFirst(tmp.file(QStringLiteral("*.*")), faAnyFile, sr); code == 0; code = FindNext(sr)) {
    if (sr.Name == QLatin1String(".") || sr.Name == QLatin1String("..")) continue;
    found.insert(sr.Name);
    ++entries;
  }
  EXPECT_EQ(entries, made.size());
  EXPECT_EQ(found, made);

  QSet<QByteArray> names;
  entries = 0;
  TOpenFolder folder(tmp.path());
  ASSERT_EQ(folder.Error(), 0);
  // The names come as encoded bytes, without "." and "..": nothing is filtered here and the count
  // must still match. Each view is copied, as it does not own its bytes.
  ASSERT_EQ(folder.ListNames([&](QByteArrayView name) {
    names.insert(name.toByteArray());
    ++entries;
  }), 0);
  EXPECT_EQ(entries, made.size());
  for (const QString& name : made) EXPECT_TRUE(names.contains(EncodeFileName(name))) << name.toStdString();

  // Folders alone: the one folder, found among the many files.
  ASSERT_EQ(FindFirst(tmp.file(QStringLiteral("*")), faAnyFile | faFoldersOnly, sr), 0);
  EXPECT_EQ(sr.Name, QStringLiteral("d1"));
  EXPECT_EQ(FindNext(sr), ERROR_NO_MORE_FILES);
}

// The kind of every entry from the listing alone: a folder is one, a link
// to a folder is not, nor is a pipe.
TEST(OpenFolderKinds, OnlyRealFoldersAreFolders) {
  TTempDir tmp;
  tmp.write(QStringLiteral("d/x"), "x");
  tmp.write(QStringLiteral("f"), "f");
  ASSERT_EQ(::symlink("d", EncodeFileName(tmp.file(QStringLiteral("ld"))).constData()), 0);
  ASSERT_EQ(::symlink("f", EncodeFileName(tmp.file(QStringLiteral("lf"))).constData()), 0);
  ASSERT_EQ(::mkfifo(EncodeFileName(tmp.file(QStringLiteral("p"))).constData(), 0600), 0);
  QMap<QString, bool> kinds;
  TOpenFolder folder(tmp.path());
  ASSERT_EQ(folder.ListKinds([&](QByteArrayView name, bool isFolder) {
    kinds.insert(DecodeFileName(name.toByteArray()), isFolder);
  }), 0);
  const QMap<QString, bool> expected{{"d", true}, {"f", false}, {"ld", false}, {"lf", false}, {"p", false}};
  EXPECT_EQ(kinds, expected);
  // Constructing the object on a missing folder does not end the test; the error is returned by
  // the listing call.
  EXPECT_EQ(TOpenFolder(tmp.file(QStringLiteral("missing"))).ListKinds([](QByteArrayView, bool) {}),
            int(ERROR_PATH_NOT_FOUND));
}

// How many of Path's pages are in the page cache, and how many it has.
std::pair<size_t, size_t> CachedPages(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on a pipe that has no writer, and O_NOFOLLOW makes a
  // link fail, so its target's pages are never reported under the link's name.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  // An empty file leaves here as well, because a mapping of length 0 is an error.
  if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size == 0) {
    if (fd >= 0) ::close(fd);
    return {0, 0};
  }
  // Rounds up to whole pages: with 4096-byte pages, 8192 bytes make 2 and 8193 make 3.
  const size_t page = size_t(::sysconf(_SC_PAGESIZE)), pages = (size_t(st.st_size) + page - 1) / page;
  // Mapping reads nothing in by itself, and it stays valid after the descriptor is closed.
  void* map = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return {0, pages};
  std::vector<unsigned char> in(pages);
  size_t cached = 0;
  // mincore reports residency without loading pages, so measuring does not disturb the result.
  // Only the lowest bit of each byte has a meaning.
  if (::mincore(map, size_t(st.st_size), in.data()) == 0)
    for (unsigned char c : in) cached += c & 1;
  ::munmap(map, size_t(st.st_size));
  return {cached, pages};
}

// True only when every page is present. A file that is empty or cannot be opened has 0 pages and
// counts as not cached.
bool Cached(const std::string& path) {
  const auto [cached, pages] = CachedPages(path);
  return pages > 0 && cached == pages;
}

// One page is enough here, which makes this the strict test for files that should not have been
// read at all; Cached is the strict one for files that should.
bool AnyCached(const std::string& path) { return CachedPages(path).first > 0; }

// The fsync has to come first, since the kernel does not drop dirty pages on this advice and the
// files have just been written.
void DropFromCache(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

// Waits (without a time limit a loaded machine could miss) until Ready.
template <class TReady>
bool Eventually(TReady ready) {
  // 6000 rounds of 10 ms give about a minute of sleep, and the last call after the loop decides.
  for (int i = 0; i < 6000; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ready();
}

TEST(FolderReadAhead, ReadsTheSmallFilesAheadOfTheWalkWithinItsWindowAndOpensNothingElse) {
  TTempDir temp;
  const std::string root = temp.path().toStdString(), dir = root + "/d";
  const QByteArray small(8192, 'x');
  for (int i = 0; i < 150; ++i) temp.write(QStringLiteral("d/f%1").arg(i, 3, 10, QLatin1Char('0')), small);
  // One page's worth beyond the largest size the read-ahead takes, so this file must stay out of
  // the cache.
  temp.write(QStringLiteral("d/big"), QByteArray(int(TFolderReadAhead::kLargest) + 4096, 'b'));
  temp.write(QStringLiteral("d/sub/inner"), small);
  temp.write(QStringLiteral("outside"), small);
  ASSERT_EQ(::symlink((root + "/outside").c_str(), (dir + "/link").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0600), 0);

  // The walk's order: the listing's, folders passed over.
  std::vector<std::string> entries;
  DIR* d = ::opendir(dir.c_str());
  ASSERT_NE(d, nullptr);
  // The window is counted in listing order, so the expected entries are taken from readdir
  // unsorted.
  while (const struct dirent* e = ::readdir(d))
    if (e->d_type != DT_DIR) entries.push_back(e->d_name);
  ::closedir(d);
  // 150 small files plus big, link and pipe. A file system that gives no entry types would let
  // ".", ".." and sub through and stop the test here.
  ASSERT_EQ(entries.size(), 153u);
  // The first letter suffices: big, link and pipe all start with something other than f.
  const auto small_file = [&](size_t i) { return entries[i][0] == 'f'; };

  for (const std::string& e : entries) DropFromCache(dir + "/" + e);
  DropFromCache(dir + "/sub/inner");
  DropFromCache(root + "/outside");
  for (const std::string& e : entries) {
    // Some file systems, such as tmpfs, keep their data in the page cache itself, where dropping
    // has no effect.
    if (e[0] == 'f' && AnyCached(dir + "/" + e)) GTEST_SKIP() << "the page cache cannot be dropped on " << root;
  }

  // A writer waits on the pipe until a reader opens it.
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  // The child blocks in open for as long as nobody reads the pipe. It ends with _exit so that it
  // never runs the parent's cleanup or the rest of the tests.
  if (writer == 0) {
    ::open((dir + "/pipe").c_str(), O_WRONLY);
    ::_exit(0);
  }

  {
    TFolderReadAhead readAhead;
    readAhead.Start(QString::fromStdString(dir));
    // Before the walk passes anything: the first window, and nothing past it.
    const size_t window = size_t(TFolderReadAhead::kAhead);
    EXPECT_TRUE(Eventually([&] {
      for (size_t i = 0; i < window; ++i)
        if (small_file(i) && !Cached(dir + "/" + entries[i])) return false;
      return true;
    }));
    // An absence cannot be waited for, so a pause gives a wrong read time to show before the
    // check.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (size_t i = window; i < entries.size(); ++i)
      EXPECT_FALSE(small_file(i) && AnyCached(dir + "/" + entries[i])) << entries[i] << " read past the window";
    // As the walk goes on, the window follows it.
    size_t passed = 0;
    while (passed < entries.size()) {
      // Passed is called once for each entry, whatever its kind. Moving by half a window makes
      // successive windows overlap.
      for (size_t i = 0; i < window / 2 && passed < entries.size(); ++i, ++passed) readAhead.Passed();
      EXPECT_TRUE(Eventually([&] {
        // The end is cut to the list's size, since near the end the window reaches past the last
        // entry.
        for (size_t i = passed; i < std::min(entries.size(), passed + window); ++i)
          if (small_file(i) && !Cached(dir + "/" + entries[i])) return false;
        return true;
      })) << "after " << passed;
    }
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    if (small_file(i)) {
      EXPECT_TRUE(Cached(dir + "/" + entries[i])) << entries[i];
    }
  }
  EXPECT_FALSE(AnyCached(dir + "/big"));
  EXPECT_FALSE(AnyCached(root + "/outside")) << "a link was followed";
  EXPECT_FALSE(AnyCached(dir + "/sub/inner")) << "a folder below was read";
  int status = 0;
  // A result of 0 with WNOHANG means the child is still running, hence still blocked. It is then
  // killed and reaped so that no process is left behind.
  EXPECT_EQ(::waitpid(writer, &status, WNOHANG), 0) << "the pipe was opened";
  ::kill(writer, SIGKILL);
  ::waitpid(writer, &status, 0);
}

// Named: only the names the walk hands over are read, a window of them at
// a time.
TEST(FolderReadAhead, NamedReadsOnlyTheNamesHandedToIt) {
  TTempDir temp;
  const std::string dir = temp.path().toStdString() + "/d";
  // Twice a window of files is made and every odd one is handed over, which is exactly one window,
  // so all can be read without any call to Passed. The even ones show that the folder's own
  // listing is not used.
  const size_t count = TFolderReadAhead::kAhead;
  for (size_t i = 0; i < 2 * count; ++i) temp.write(QStringLiteral("d/f%1").arg(i), QByteArray(8192, 'x'));
  const auto path = [&](size_t i) { return dir + "/f" + std::to_string(i); };
  for (size_t i = 0; i < 2 * count; ++i) DropFromCache(path(i));
  if (AnyCached(path(0))) GTEST_SKIP() << "the page cache cannot be dropped on " << dir;
  {
    TFolderReadAhead readAhead;
    readAhead.StartNamed(QString::fromStdString(dir));
    for (size_t i = 1; i < 2 * count; i += 2) readAhead.Want(QStringLiteral("f%1").arg(i));
    // Comes after the last Want, once all names have been handed over.
    readAhead.Listed();
    EXPECT_TRUE(Eventually([&] {
      for (size_t i = 1; i < 2 * count; i += 2)
        if (!Cached(path(i))) return false;
      return true;
    }));
  }
  for (size_t i = 0; i < 2 * count; i += 2) EXPECT_FALSE(AnyCached(path(i))) << "f" << i << " was not handed over";
}

// An open that never returns (a hung mount) holds the read-ahead's thread
// alone: the record goes without waiting for it, in either way of reading.
TEST(FolderReadAhead, GoesWithoutWaitingForAnOpenThatHangs) {
  ASSERT_EQ(::geteuid(), 0u) << "a stalled open needs root";
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named" : "listed");
    TTempDir temp;
    temp.write(QStringLiteral("d/stall"), "hangs\n");
    const QString dir = temp.file("d");
    TOpenStall stall;
    ASSERT_EQ(stall.Mark(temp.file("d/stall"), [](pid_t, pid_t) { return true; }), QString());
    // Held by pointer so that another thread can destroy it while this one measures how long that
    // takes.
    auto readAhead = std::make_unique<TFolderReadAhead>();
    if (named) {
      readAhead->StartNamed(dir);
      readAhead->Want(QStringLiteral("stall"));
      readAhead->Listed();
    } else {
      readAhead->Start(dir);
    }
    // The open must really be stuck before the destruction starts, or the test would prove
    // nothing.
    ASSERT_TRUE(stall.WaitHeld(240));
    auto gone = std::async(std::launch::async, [&] { readAhead.reset(); });
    const bool waited = gone.wait_for(std::chrono::seconds(240)) != std::future_status::ready;
    // Released before the wait: if the destructor does wait for the open, this lets it finish, and
    // the test fails instead of hanging.
    stall.Release();
    gone.wait();
    EXPECT_FALSE(waited) << "the record waited for the open";
  }
}

}  // namespace
