#include "engine/archive/zip_write.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/archive/zip_read.h"
#include "engine/core/file_errors.h"
#include "engine/core/prompter.h"
#include "engine/formats/cp437.h"
#include "engine/formats/zip_records.h"
#include "engine/formats/zlib_streams.h"
#include "foundation/long_path.h"
#include "support/ledger_sandbox.h"
#include "support/random_bytes.h"
#include "engine/worker_test_support.h"
#include "zip_tools.h"

namespace {
const QByteArray kPassword = "Secret-pw1";

// The tags of the extra fields in Hex (Python's hex of the raw bytes), walked by their sizes.
QList<int> ExtraTags(const QByteArray& hex) {
  const QByteArray raw = QByteArray::fromHex(hex);
  QList<int> tags;
  for (qsizetype pos = 0; pos + 4 <= raw.size();) {
    const auto byte = [&](qsizetype i) { return int(uchar(raw[pos + i])); };
    tags << (byte(0) | byte(1) << 8);
    pos += 4 + (byte(2) | byte(3) << 8);
  }
  return tags;
}

// Text that deflates well.
QByteArray TextBytes(int n) {
  QByteArray out;
  for (int i = 0; out.size() < n; ++i) out += "line " + QByteArray::number(i) + " of a log that compresses well\n";
  out.truncate(n);
  return out;
}

// A host that runs a hook at every pump: cancels arrive this way.
class TPumpHost : public RunHost {
 public:
  std::function<void()> OnPump;
  void pump() override {
    RunHost::pump();
    if (OnPump) OnPump();
  }
};

class THostGuard {
 public:
  explicit THostGuard(RunHost* host) { RunHost::setCurrent(host); }
  ~THostGuard() { RunHost::setCurrent(nullptr); }
};

int64_t SizeOf(const QString& path) { return ReadWholeFile(path).size(); }

// The zip error code word of a failing call.
template <class F>
int ZipErrorOf(F&& call) {
  try {
    call();
  } catch (const EZipError& e) {
    return e.ZipError;
  }
  return 0;
}

class ZipWriteTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ZipToolsPresent()); }
  QString base() const { return dir.file(QStringLiteral("src")); }
  QString Src(const QString& name) const { return base() + QLatin1Char('/') + name; }
  QString Put(const QString& name, const QByteArray& bytes) const { return dir.write("src/" + name, bytes); }
  void MakeDir(const QString& name) const { ASSERT_TRUE(ForceDirectoriesXL(Src(name))); }

  TLedgerSandbox ledger;  // the attribute queries read the archive ledger
  TTempDir dir;
};

TEST_F(ZipWriteTest, PlainArchiveOfFilesAndFoldersPassesOtherTools) {
  const QByteArray text = TextBytes(100000), noise = RandomBytes(50000, 1);
  Put("a.txt", text);
  Put("sub/b.bin", noise);
  Put("sub/zero.txt", {});
  Put("stored.txt", "kept as it is");
  Put(QStringLiteral("\u00C4.txt"), "cp437 name");
  Put(QStringLiteral("\u65E5\u672C.txt"), "utf-8 name");
  MakeDir("empty");
  const QString name = dir.file("plain.zip");
  TPkHeader aEntry({}, {}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  {
    TZipWrite zip(name, base(), QByteArray());
    int ratio = 0;
    zip.AddDir(Src("sub"));
    zip.AddFile(Src("a.txt"), ratio, true);
    EXPECT_GT(ratio, 0);
    EXPECT_LT(ratio, 300);
    zip.AddFile(Src("sub/b.bin"), ratio, true);
    EXPECT_EQ(ratio, -1) << "random data does not shrink";
    zip.AddFile(Src("sub/zero.txt"), ratio, true);
    EXPECT_EQ(ratio, -1);
    zip.AddFile(Src("stored.txt"), ratio, false);
    EXPECT_EQ(ratio, -1);
    zip.AddFile(Src(QStringLiteral("\u00C4.txt")), true);
    zip.AddFile(Src(QStringLiteral("\u65E5\u672C.txt")), true);
    zip.AddDir(Src("empty"));
    zip.AddDir(base());  // the base folder itself gives no entry
    EXPECT_EQ(zip.Directory().Count(), 8);
    aEntry = zip.Directory().Header(1);
    zip.WriteDirectory();
    zip.Verify();
  }
  EXPECT_TRUE(UnzipTests(name));
  EXPECT_TRUE(SevenZipTests(name));

  struct Row {
    const char16_t* name;
    int method, flags;
  } rows[] = {{u"sub/", 0, 0},          {u"a.txt", 8, 2},         {u"sub/b.bin", 8, 2},
              {u"sub/zero.txt", 0, 0},  {u"stored.txt", 0, 0},    {u"\u00C4.txt", 8, 0x802},
              {u"\u65E5\u672C.txt", 8, 0x802}, {u"empty/", 0, 0}};
  const QList<TPyZipEntry> entries = PyZipEntries(name);
  ASSERT_EQ(entries.size(), 8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(entries[i].Name, QString::fromUtf16(rows[i].name));
    EXPECT_EQ(entries[i].Method, rows[i].method) << i;
    EXPECT_EQ(entries[i].Flags, rows[i].flags) << i;
    EXPECT_EQ(entries[i].Made, 20);
    EXPECT_EQ(entries[i].Needed, 20);
    // Only names that are not plain ASCII carry the Unicode Path field;
    // every entry ends with the extended timestamp (modification time only).
    EXPECT_EQ(entries[i].Extra.startsWith("7570"), i == 5 || i == 6) << i;
    EXPECT_EQ(entries[i].Extra.right(18).left(10), "5554050001") << i;
    if (i != 5 && i != 6) {
      EXPECT_EQ(entries[i].Extra.size(), 18) << "no other extra field without Zip64 or AES";
    }
  }
  EXPECT_TRUE(entries[0].Attr & 0x10);
  EXPECT_EQ(entries[1].Crc, qint64(UpdateCrc(0, text.constData(), text.size())));
  // A Unix host's name that is not ASCII is UTF-8, never CP437.
  EXPECT_TRUE(ReadWholeFile(name).contains("\xC3\x84.txt"));
  EXPECT_FALSE(ReadWholeFile(name).contains("\x8E.txt"));

  const QString out = dir.file("out");
  ASSERT_TRUE(ToolSucceeds(QStringLiteral("cd '%1' && unzip -qq '%2' -d '%3'").arg(dir.path(), name, out)));
  EXPECT_EQ(ReadWholeFile(out + "/a.txt"), text);
  EXPECT_EQ(ReadWholeFile(out + "/sub/b.bin"), noise);
  EXPECT_EQ(ReadWholeFile(out + "/stored.txt"), "kept as it is");
  EXPECT_TRUE(DirectoryExistsXL(out + "/empty"));

  // The local header was patched with the values of the central record.
  TExtFileStream file(name, fmOpenRead);
  file.SetPosition(aEntry.Offset);
  TZipLocalHeader local;
  ASSERT_TRUE(ReadZipLocalRecord(file, local));
  EXPECT_EQ(local.Crc, aEntry.CRC);
  EXPECT_EQ(int64_t(local.CSize), aEntry.CSize);
  EXPECT_EQ(int64_t(local.USize), int64_t(text.size()));
}

// Every entry stores its mode and its time to the second; unzip, bsdtar
// and 7z give them back, the folders' times after their files.
TEST_F(ZipWriteTest, ModesAndExactTimesReachOtherTools) {
  Put("run.sh", "#!/bin/sh\n");
  Put("sub/old.txt", "old");
  ASSERT_EQ(RunShell("cd '" + base() + "' && chmod 750 run.sh && chmod 600 sub/old.txt && chmod 710 sub && "
                     "touch -d '1975-06-07 08:09:11' sub/old.txt && touch -d '2021-03-04 05:06:07' run.sh && "
                     "touch -d '2019-02-03 04:05:09' sub"),
            0);
  const QString name = dir.file("modes.zip");
  {
    TZipWrite zip(name, base(), QByteArray());
    int ratio = 0;
    zip.AddDir(Src("sub"));
    zip.AddFile(Src("sub/old.txt"), ratio, true);
    zip.AddFile(Src("run.sh"), ratio, true);
    zip.WriteDirectory();
  }
  const QList<TPyZipEntry> entries = PyZipEntries(name);
  ASSERT_EQ(entries.size(), 3);
  const qint64 modes[] = {040710, 0100600, 0100750};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(entries[i].Attr >> 16, modes[i]) << i;
    EXPECT_EQ(entries[i].Made, 20);
  }
  struct TTool {
    const char* name;
    QString command;  // %1 the archive, %2 the folder to extract into
    bool modes;       // the tool applies the stored modes
  } tools[] = {
      {"unzip", "unzip -qq '%1' -d '%2'", true},
      {"bsdtar", "mkdir -p '%2' && bsdtar -xf '%1' -C '%2'", true},
      {"7z", "7z x -y -bd '-o%2' '%1' >/dev/null", false},
      {"our reader", "", false},
  };
  for (const TTool& tool : tools) {
    SCOPED_TRACE(tool.name);
    const QString out = dir.file(QString("out-") + tool.name);
    if (tool.command.isEmpty()) {
      TZipRead read(name, QByteArray());
      read.ReadDirectory();
      for (int i = 0; i < read.Directory().Count(); ++i) read.ExtractToFolder(i, out, false);
      // Folder times after the files, as a restore sets them.
      ASSERT_EQ(SetZipEntryTime(out + "/sub", read.Directory().Header(0), false), 0);
    } else {
      ASSERT_TRUE(ToolSucceeds(tool.command.arg(name, out)));
    }
    for (const char* rel : {"sub", "sub/old.txt", "run.sh"}) {
      struct stat ss {}, os {};
      ASSERT_EQ(stat((Src(rel)).toUtf8().constData(), &ss), 0);
      ASSERT_EQ(stat((out + "/" + rel).toUtf8().constData(), &os), 0) << rel;
      EXPECT_EQ(os.st_mtime, ss.st_mtime) << rel;
      if (tool.modes) {
        EXPECT_EQ(os.st_mode & 0777, ss.st_mode & 0777) << rel;
      }
    }
  }
}

TEST_F(ZipWriteTest, AesArchivesPass7zWithAndWithoutHiddenNames) {
  const QByteArray n19 = TextBytes(19), n20 = TextBytes(20), big = TextBytes(30000);
  Put("n19.txt", n19);
  Put("n20.txt", n20);
  Put("big.txt", big);
  Put("empty.txt", {});
  MakeDir("dir");
  struct Row {
    int keyMode;
    bool hide;
  } rows[] = {{1, false}, {3, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.hide ? "hidden names" : "plain names");
    const QString name = dir.file(QStringLiteral("aes%1.zip").arg(row.keyMode));
    {
      TZipWrite zip(name, base(), kPassword, row.keyMode);
      zip.SetEncryptNames(row.hide);
      EXPECT_EQ(zip.EncryptNames(), row.hide);
      int ratio = 0;
      zip.AddFile(Src("n19.txt"), true);
      zip.AddFile(Src("n20.txt"), true);
      zip.AddFile(Src("big.txt"), ratio, false);  // deflated all the same
      EXPECT_GT(ratio, 0);
      EXPECT_LT(ratio, 1000);
      zip.AddFile(Src("empty.txt"), ratio, true);
      EXPECT_EQ(ratio, -1);
      zip.AddDir(Src("dir"));
      zip.WriteDirectory();
      zip.Verify();
    }
    EXPECT_TRUE(SevenZipTests(name, QString::fromLatin1(kPassword)));
    EXPECT_FALSE(ToolSucceeds(QStringLiteral("7z t -pwrong '%1'").arg(name)));

    const QString mode = QString::number(row.keyMode);
    struct Entry {
      QString name;
      QByteArray data;
      int aeVersion, innerMethod;
    } expected[] = {{"n19.txt", n19, 2, 8}, {"n20.txt", n20, 1, 8}, {"big.txt", big, 1, 8}, {"empty.txt", {}, 2, 0}};
    const QList<TPyZipEntry> entries = PyZipEntries(name);
    ASSERT_EQ(entries.size(), 5);
    for (int i = 0; i < 4; ++i) {
      const Entry& x = expected[i];
      const TPyZipEntry& e = entries[i];
      EXPECT_EQ(e.Name, row.hide ? QStringLiteral("0000000%1").arg(i + 1) : x.name);
      EXPECT_EQ(e.Method, 99);
      EXPECT_EQ(e.Flags, row.hide ? 0x101 : 0x001);
      EXPECT_EQ(e.Needed, 51);
      EXPECT_EQ(e.Size, x.data.size());
      EXPECT_EQ(e.Crc, x.aeVersion == 2 ? 0 : qint64(UpdateCrc(0, x.data.constData(), x.data.size()))) << i;
      // Tag, size 7, AE version, "AE", key strength, real method.
      const QString field = QStringLiteral("019907000") + QString::number(x.aeVersion) + QStringLiteral("0041450") +
                            mode + (x.innerMethod == 8 ? "0800" : "0000");
      EXPECT_TRUE(QString::fromLatin1(e.Extra).startsWith(field)) << e.Extra.constData();
      EXPECT_EQ(e.Extra.contains("0999"), row.hide);  // the encrypted-name field
    }
    const TPyZipEntry& folder = entries[4];
    EXPECT_EQ(folder.Method, 0);
    EXPECT_EQ(folder.Flags, row.hide ? 0x100 : 0);
    EXPECT_EQ(folder.Needed, 51);
    EXPECT_TRUE(folder.Attr & 0x10);
    EXPECT_FALSE(ExtraTags(folder.Extra).contains(0x9901)) << "a folder's central record has no AES field";
    EXPECT_EQ(folder.Extra.startsWith("0999"), row.hide) << "the hidden folder name stays restorable";

    const QString out = dir.file("out" + mode);
    ASSERT_TRUE(
        ToolSucceeds(QStringLiteral("7z x -y -p'%1' -o'%2' '%3'").arg(QString::fromLatin1(kPassword), out, name)));
    for (int i = 0; i < 4; ++i) {
      const QString file = row.hide ? QStringLiteral("0000000%1").arg(i + 1) : expected[i].name;
      EXPECT_EQ(ReadWholeFile(out + QLatin1Char('/') + file), expected[i].data) << file.toStdString();
    }
    EXPECT_TRUE(DirectoryExistsXL(out + (row.hide ? QStringLiteral("/00000005") : QStringLiteral("/dir"))));
  }
  TZipWrite plain(dir.file("plain.zip"), base(), QByteArray());
  plain.SetEncryptNames(true);
  EXPECT_FALSE(plain.EncryptNames()) << "names are hidden only with a password";
}

TEST_F(ZipWriteTest, SplitArchiveFillsEveryPartExactly) {
  const QByteArray big = RandomBytes(2500000, 7), small = TextBytes(10000), stored = TextBytes(5000);
  Put("small1.txt", small);
  Put("big.bin", big);
  Put("small2.txt", stored);
  const QString name = dir.file("split.zip");
  TProgressLog log;
  int64_t bigSize = 0;
  size_t mark = 0;
  {
    TZipWrite zip(name, base(), int64_t(1000000), QByteArray());
    zip.SetOnProgress(log.Handler());
    zip.AddFile(Src("small1.txt"), true);
    mark = log.Steps().size();
    zip.AddFile(Src("big.bin"), true);
    bigSize = zip.Directory().Header(1).CSize;
    zip.AddFile(Src("small2.txt"), false);  // stored: CRC first, then copied from the file
    zip.WriteDirectory();
    EXPECT_EQ(zip.NumberOfSegments(), 2);
    zip.Verify();
  }
  std::vector<std::pair<TFileAction, int64_t>> copies;
  const auto steps = log.Steps();
  for (size_t i = mark; i < steps.size(); ++i)
    if (steps[i].first == acZipCopy || steps[i].first == acSegmentCopy) copies.push_back(steps[i]);
  ASSERT_GE(copies.size(), 3u);
  EXPECT_EQ(copies[0].first, acZipCopy);
  EXPECT_EQ(copies[1], std::make_pair(acSegmentCopy, int64_t(1000000)));
  EXPECT_EQ(copies[2].first, acSegmentCopy);
  EXPECT_EQ(copies[0].second + copies[1].second + copies[2].second, bigSize);
  EXPECT_TRUE(std::any_of(steps.begin() + long(mark), steps.end(), [](auto& s) { return s.first == acPrepare; }))
      << "the stored file's CRC is taken first";

  const QString z01 = dir.file("split.z01"), z02 = dir.file("split.z02");
  EXPECT_EQ(SizeOf(z01), 1000000);
  EXPECT_EQ(SizeOf(z02), 1000000);
  EXPECT_LT(SizeOf(name), 1000000);
  EXPECT_FALSE(FileExistsXL(dir.file("split.z03")));
  EXPECT_EQ(ReadWholeFile(z01).left(4), QByteArray("PK\x07\x08"));
  EXPECT_TRUE(SevenZipTests(name));

  const QString joined = dir.file("joined.zip");
  ASSERT_TRUE(ToolSucceeds(QStringLiteral("zip -s 0 '%1' --out '%2'").arg(name, joined)));
  EXPECT_TRUE(UnzipTests(joined));
  QByteArray out;
  ASSERT_TRUE(ToolSucceeds(QStringLiteral("unzip -p '%1' big.bin").arg(joined), &out));
  EXPECT_TRUE(out == big);
}

TEST_F(ZipWriteTest, DirectoryThatCrossesPartsNamesItsFirstPart) {
  const QString name = dir.file("dirs.zip");
  const int count = 1500;
  auto folder = [](int i) { return QStringLiteral("folder-with-a-rather-long-name-%1").arg(i, 4, 10, QLatin1Char('0')); };
  for (int i = 0; i < count; ++i) MakeDir(folder(i));
  int segments = 0;
  {
    TZipWrite zip(name, base(), int64_t(65536), QByteArray());
    for (int i = 0; i < count; ++i) zip.AddDir(Src(folder(i)));
    zip.WriteDirectory();
    segments = zip.NumberOfSegments();
  }
  ASSERT_GE(segments, 3);
  for (int i = 0; i < segments; ++i) {
    const int64_t size = SizeOf(dir.file(QStringLiteral("dirs.z%1").arg(i + 1, 2, 10, QLatin1Char('0'))));
    EXPECT_GT(size, 60000) << i;
    EXPECT_LE(size, 65536) << i;
  }
  TZipEndRecord end;
  ASSERT_TRUE(TZipEndRecord::Parse(ReadWholeFile(name).right(TZipEndRecord::kSize), end));
  EXPECT_EQ(end.ThisDisk, segments);
  EXPECT_LT(end.DirDisk, end.ThisDisk);
  EXPECT_EQ(end.TotalEntries, count);
  EXPECT_GT(end.DiskEntries, 0);
  EXPECT_LT(end.DiskEntries, count);
  EXPECT_EQ(end.DirSize, uint32_t(count * (46 + 36 + 9)));
  EXPECT_TRUE(SevenZipTests(name));
  const QString joined = dir.file("joined.zip");
  ASSERT_TRUE(ToolSucceeds(QStringLiteral("zip -s 0 '%1' --out '%2'").arg(name, joined)));
  EXPECT_TRUE(UnzipTests(joined));
  EXPECT_EQ(PyZipNames(joined).size(), count);
}

TEST_F(ZipWriteTest, ArchiveWithoutEntriesHoldsOnlyTheEndRecord) {
  const QString plain = dir.file("none.zip"), split = dir.file("none-split.zip");
  TZipWrite(plain, base(), QByteArray()).WriteDirectory();
  TZipWrite(split, base(), int64_t(100000), QByteArray()).WriteDirectory();
  TZipEndRecord end;
  EXPECT_EQ(ReadWholeFile(plain).toHex(), end.Bytes().toHex());
  end.DirOffset = 4;
  EXPECT_EQ(ReadWholeFile(split).toHex(), "504b0708" + end.Bytes().toHex());
}

TEST_F(ZipWriteTest, CancelDuringAPartCopy) {
  Put("first.txt", TextBytes(5000));
  Put("big.bin", RandomBytes(2500000, 3));
  struct Row {
    TFileAction trigger;
    bool broken;
  } rows[] = {{acZipCopy, false}, {acSegmentCopy, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.broken ? "in a later part" : "in the first part");
    const QString name = dir.file(row.broken ? "late.zip" : "early.zip");
    TPumpHost host;
    THostGuard guard(&host);
    TProgressLog log;
    TZipWrite zip(name, base(), int64_t(1000000), QByteArray());
    zip.SetOnProgress(log.Handler());
    zip.AddFile(Src("first.txt"), true);
    const int64_t end = zip.FilePosition();
    const size_t mark = log.Steps().size();
    host.OnPump = [&] {
      const auto steps = log.Steps();
      for (size_t i = mark; i < steps.size(); ++i)
        if (steps[i].first == row.trigger) zip.Cancel();
    };
    EXPECT_EQ(ZipErrorOf([&] { zip.AddFile(Src("big.bin"), true); }), 0x4000 | 256 | 128);
    host.OnPump = nullptr;
    EXPECT_EQ(zip.Broken(), row.broken);
    EXPECT_FALSE(zip.ErrorFlag());
    EXPECT_EQ(zip.Directory().Count(), 1);
    if (row.broken) {
      // The copy in progress ended, no further part was begun, and the last
      // file was not cut at the first part's offset. The full part waits
      // beside its name.
      EXPECT_FALSE(FileExistsXL(dir.file("late.z01")));
      EXPECT_EQ(zip.FilePosition(), 1000000);
      EXPECT_FALSE(FileExistsXL(dir.file("late.z02")));
      EXPECT_EQ(ZipErrorOf([&] { zip.WriteDirectory(); }), 0x4000 | 261);
      EXPECT_EQ(ZipErrorOf([&] { zip.AddFile(Src("first.txt"), true); }), 0x4000 | 256 | 31);
      zip.DeleteZipFile();
      EXPECT_FALSE(FileExistsXL(name));
      EXPECT_FALSE(FileExistsXL(dir.file("late.z01")));
    } else {
      EXPECT_EQ(zip.FilePosition(), end);
      EXPECT_EQ(zip.NumberOfSegments(), 1);
      zip.WriteDirectory();
      EXPECT_TRUE(UnzipTests(name));
      EXPECT_EQ(PyZipNames(name), QStringList{"first.txt"});
    }
  }
}

TEST_F(ZipWriteTest, FullDestination) {
  TSmallVolume volume(dir, 1500000);
  ASSERT_TRUE(volume.Mounted()) << "mounting a tmpfs needs root";
  Put("small.txt", TextBytes(3000));
  Put("big.bin", RandomBytes(1200000, 5));
  {
    // At the part change the free space is below the part size: stop.
    TZipWrite zip(volume.file("parts.zip"), base(), int64_t(1000000), QByteArray());
    THeadlessPrompter user({}, nullptr);
    zip.SetQuestions(&user);
    zip.AddFile(Src("small.txt"), true);
    EXPECT_EQ(ZipErrorOf([&] { zip.AddFile(Src("big.bin"), true); }), 0x4000 | 263);
    EXPECT_EQ(user.Asked().size(), 1);
    EXPECT_TRUE(zip.ErrorFlag());
    EXPECT_TRUE(zip.Broken());
    EXPECT_FALSE(FileExistsXL(volume.file("parts.z01")));
    zip.DeleteZipFile();
    EXPECT_FALSE(FileExistsXL(volume.file("parts.zip")));
  }
  {
    // Without parts the write fails; the entry is taken back and the
    // archive can still be completed.
    Put("huge.bin", RandomBytes(1600000, 6));
    const QString name = volume.file("one.zip");
    TZipWrite zip(name, base(), QByteArray());
    zip.AddFile(Src("small.txt"), true);
    const int code = ZipErrorOf([&] { zip.AddFile(Src("huge.bin"), false); });
    EXPECT_EQ(code, 0x4000 | 263) << std::hex << code;
    EXPECT_TRUE(zip.ErrorFlag());
    EXPECT_FALSE(zip.Broken());
    zip.WriteDirectory();
    EXPECT_TRUE(UnzipTests(name));
    EXPECT_EQ(PyZipNames(name), QStringList{"small.txt"});
  }
}

TEST_F(ZipWriteTest, FailedAddsLeaveAValidArchive) {
  Put("a.txt", TextBytes(2000));
  Put("b.txt", TextBytes(3000));
  Put("slow.bin", RandomBytes(4000000, 9));
  const QString name = dir.file("fail.zip");
  {
    TZipWrite zip(name, base(), QByteArray());
    zip.AddFile(Src("a.txt"), true);
    const int64_t end = zip.FilePosition();
    EXPECT_EQ(ZipErrorOf([&] { zip.AddFile(Src("missing.txt"), true); }), 0x4000 | 270);
    EXPECT_FALSE(zip.ErrorFlag());
    // The header is written before the worker finds the file gone.
    TFileData data;
    data.FileSize = 100;
    int ratio = 0;
    EXPECT_EQ(ZipErrorOf([&] { zip.AddFile(Src("gone.txt"), "gone.txt", data, ratio, true); }), 0x4000 | 258);
    EXPECT_EQ(zip.FilePosition(), end);
    // A time-out stops the worker: the first question pauses it, the second
    // gives up.
    int asked = 0;
    zip.SetOnTimeout([&] {
      if (++asked == 1) zip.Suspend();
      return asked > 1;
    });
    EXPECT_EQ(ZipErrorOf([&] { zip.AddFile(Src("slow.bin"), true); }), 0x4000 | 256 | 128);
    EXPECT_EQ(asked, 2);
    zip.SetOnTimeout(nullptr);
    EXPECT_EQ(zip.FilePosition(), end);
    zip.AddFile(Src("b.txt"), true);
    EXPECT_FALSE(zip.Broken());
    zip.WriteDirectory();
    zip.Verify();
  }
  EXPECT_TRUE(UnzipTests(name));
  EXPECT_TRUE(SevenZipTests(name));
  EXPECT_EQ(PyZipNames(name), (QStringList{"a.txt", "b.txt"}));
  EXPECT_FALSE(ReadWholeFile(name).contains("gone.txt"));
}

TEST_F(ZipWriteTest, RemLastDirDropsOnlyAFolderEntry) {
  Put("a.txt", TextBytes(2000));
  Put("zero.txt", {});
  MakeDir("d");
  const QString name = dir.file("rem.zip");
  TZipWrite zip(name, base(), QByteArray());
  zip.AddFile(Src("a.txt"), true);
  const int64_t end = zip.FilePosition();
  zip.AddDir(Src("d"));
  EXPECT_EQ(zip.RemLastDir(), "d/");
  EXPECT_EQ(zip.FilePosition(), end);
  EXPECT_FALSE(PathExists(name)) << "in place only once complete";
  EXPECT_EQ(zip.RemLastDir(), "") << "the last entry is a file";
  // An empty stored file has both sizes 0 too, but it is no folder.
  zip.AddFile(Src("zero.txt"), false);
  EXPECT_EQ(zip.RemLastDir(), "");
  EXPECT_EQ(zip.Directory().Count(), 2);
  zip.WriteDirectory();
  EXPECT_TRUE(UnzipTests(name));
  EXPECT_EQ(PyZipNames(name), (QStringList{"a.txt", "zero.txt"}));
}

TEST_F(ZipWriteTest, StreamsAreAddedPlainEvenToAnEncryptedArchive) {
  Put("a.txt", TextBytes(2000));
  const QByteArray report = TextBytes(40000);
  const QString name = dir.file("stream.zip");
  {
    TZipWrite zip(name, base(), kPassword, 2);
    zip.SetEncryptNames(true);
    zip.AddFile(Src("a.txt"), true);
    zip.AddStream(std::make_unique<TMemoryStream>(report), "report/log.txt", true);
    zip.AddStream(std::make_unique<TMemoryStream>(), "empty.txt", true);
    EXPECT_EQ(ZipErrorOf([&] { zip.AddStream(nullptr, "none.txt", true); }), 0x4000 | 274);
    zip.WriteDirectory();
    zip.Verify();
  }
  EXPECT_TRUE(SevenZipTests(name, QString::fromLatin1(kPassword)));
  const QList<TPyZipEntry> entries = PyZipEntries(name);
  ASSERT_EQ(entries.size(), 3);
  EXPECT_EQ(entries[1].Name, "report/log.txt");
  EXPECT_EQ(entries[1].Method, 8);
  EXPECT_EQ(entries[1].Flags, 2);
  EXPECT_EQ(entries[1].Needed, 20);
  EXPECT_EQ(entries[1].Attr, qint64((0100600u << 16) | 0x20));
  EXPECT_EQ(entries[1].Crc, qint64(UpdateCrc(0, report.constData(), report.size())));
  EXPECT_EQ(entries[2].Method, 0);
  QByteArray out;
  ASSERT_TRUE(ToolSucceeds(QStringLiteral("unzip -p '%1' report/log.txt").arg(name), &out));
  EXPECT_TRUE(out == report);
}

TEST_F(ZipWriteTest, AddFilesTakesTheMasksUpToTheFirstEmptyOne) {
  for (const char* file : {"a.buj", "b.rsj", "c.vfj", "d.txt", "e.cuj", "sub/f.buj", "x", "y"}) Put(file, "job");
  ASSERT_EQ(::symlink("/nonexistent", EncodeFileName(Src("broken.buj")).constData()), 0);
  struct Row {
    const char* filter;
    QStringList names;
    int errors;
  } rows[] = {{"*.buj;*.rsj;*.vfj;*.cuj;*.dbj", {"jobs/a.buj", "jobs/b.rsj", "jobs/c.vfj", "jobs/e.cuj"}, 1},
              {"*.rsj;;*.buj", {"jobs/b.rsj"}, 0},
              {"x;y", {"jobs/x", "jobs/y"}, 0}};
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.filter);
    TZipWrite zip(dir.file(QStringLiteral("jobs%1.zip").arg(++n)), base(), QByteArray());
    int count = 0;
    QStringList errors;
    zip.AddFiles(base(), QString::fromLatin1(row.filter), "jobs", count, &errors);
    QStringList names;
    for (int i = 0; i < zip.Directory().Count(); ++i) names.append(zip.Directory().Name(i));
    names.sort();
    EXPECT_EQ(names, row.names);
    EXPECT_EQ(count, row.names.size());
    EXPECT_EQ(errors.size(), row.errors) << errors.join('\n').toStdString();
  }
}

TEST_F(ZipWriteTest, VerifyFindsDamagedData) {
  Put("a.txt", TextBytes(50000));
  for (const QByteArray& password : {QByteArray(), kPassword}) {
    SCOPED_TRACE(password.isEmpty() ? "plain" : "AES");
    const QString name = dir.file(password.isEmpty() ? "plain.zip" : "aes.zip");
    TZipWrite zip(name, base(), password);
    zip.AddFile(Src("a.txt"), !password.isEmpty());  // stored: a CRC mismatch, not an inflate error
    zip.WriteDirectory();
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(300);
    char c = 0;
    file.getChar(&c);
    file.seek(300);
    file.putChar(char(c ^ 0x55));
    file.close();
    EXPECT_EQ(ZipErrorOf([&] { zip.Verify(); }), 0x4000 | 0x10C);
  }
}

TEST_F(ZipWriteTest, RenameAndDeleteAllParts) {
  Put("big.bin", RandomBytes(250000, 11));
  const QString name = dir.file("old.zip"), other = dir.file("new.zip");
  {
    TZipWrite zip(name, base(), int64_t(100000), QByteArray());
    zip.AddFile(Src("big.bin"), true);
    zip.WriteDirectory();
    ASSERT_EQ(zip.NumberOfSegments(), 2);
    zip.RenameZipFile(other);
    zip.Verify();  // it reads the archive under its new name
    zip.DeleteZipFile();
  }
  for (const char* file : {"old.z01", "old.z02", "old.zip", "new.z01", "new.z02", "new.zip"})
    EXPECT_FALSE(FileExistsXL(dir.file(file))) << file;

  TZipWrite zip(name, base(), int64_t(100000), QByteArray());
  zip.AddFile(Src("big.bin"), true);
  zip.WriteDirectory();
  dir.write("new.z02", "in the way");
  try {
    zip.RenameZipFile(other);
    ADD_FAILURE() << "an existing file must not be replaced";
  } catch (const EZipError& e) {
    EXPECT_EQ(e.ZipError, 0x4000 | 295);
    EXPECT_EQ(e.Message(), "Error renaming file: " + dir.file("old.z02"));
  }
  EXPECT_TRUE(FileExistsXL(dir.file("old.zip")));
}

TEST_F(ZipWriteTest, ASplitArchiveReplacesAnOlderOneOnlyWhenComplete) {
  Put("old.bin", RandomBytes(250000, 12));
  Put("new.bin", RandomBytes(250000, 13));
  const QString name = dir.file("parts.zip");
  const QStringList files{"parts.z01", "parts.z02", "parts.zip"};
  {
    TZipWrite zip(name, base(), int64_t(100000), QByteArray());
    zip.AddFile(Src("old.bin"), true);
    zip.WriteDirectory();
  }
  QList<QByteArray> old;
  for (const QString& f : files) old.append(ReadWholeFile(dir.file(f)));
  auto unchanged = [&] {
    for (int i = 0; i < files.size(); ++i)
      if (ReadWholeFile(dir.file(files[i])) != old[i]) return false;
    return true;
  };
  for (bool complete : {false, true}) {
    SCOPED_TRACE(complete ? "completed" : "dropped");
    TZipWrite zip(name, base(), int64_t(100000), QByteArray());
    zip.AddFile(Src("new.bin"), true);
    ASSERT_EQ(zip.NumberOfSegments(), 2);
    EXPECT_TRUE(unchanged());
    if (!complete) {
      zip.DeleteZipFile();
      EXPECT_TRUE(unchanged());
      continue;
    }
    zip.WriteDirectory();
    zip.Verify();
    for (int i = 0; i < files.size(); ++i) EXPECT_TRUE(ReadWholeFile(dir.file(files[i])) != old[i]) << files[i].toStdString();
    EXPECT_TRUE(SevenZipTests(name));
  }
  EXPECT_EQ(FolderEntries(dir.path()), QStringList({"parts.z01", "parts.z02", "parts.zip", "src"}));
}

TEST_F(ZipWriteTest, CreateFailsInAMissingFolder) {
  try {
    TZipWrite zip(dir.file("none/x.zip"), base(), QByteArray());
    ADD_FAILURE() << "created";
  } catch (const EZipError& e) {
    EXPECT_EQ(e.ZipError, 0x4000 | 257);
    EXPECT_EQ(e.Message(), "Error creating \"" + dir.file("none/x.zip") + "\"");
    EXPECT_FALSE(e.SysErrorMsg.isEmpty());
  }
}

}  // namespace
