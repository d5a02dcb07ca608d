#include "foundation/unicode_ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <functional>

#include "foundation/stream.h"
#include "support/cpu_clock.h"
#include "support/run_as.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace {

const QString kTask = QStringLiteral("Task");
const QString kName = QStringLiteral("Grüße € 𝄞");

QByteArray Utf16File(const char* utf8) {
  QString text = QString::fromUtf8(utf8);
  QByteArray out("\xFF\xFE");
  for (QChar c : text) {
    out.append(char(c.unicode() & 0xFF));
    out.append(char(c.unicode() >> 8));
  }
  return out;
}

struct timespec ModTime(const QString& path) {
  struct stat st {};
  ::stat(path.toUtf8().constData(), &st);
  return st.st_mtim;
}

}  // namespace

TEST(UnicodeIniFile, NewFileMatchesGoldenBytes) {
  TTempDir tmp;
  const QString path = tmp.file(QStringLiteral("task.vkt"));
  auto ini = TUnicodeIniFile::CreateForWrite(path, true);
  ini.WriteProgramInfo(QStringLiteral("Program"), QStringLiteral("Vaultkeep"));
  ini.WriteProgramInfo(QStringLiteral("Version"), QStringLiteral("6.4.3.2"));
  ini.WriteString(kTask, QStringLiteral("Name"), kName);
  ini.WriteInt64(kTask, QStringLiteral("Size"), 5000000000);
  ini.WriteBool(kTask, QStringLiteral("Zip"), true);
  ini.WriteString(QStringLiteral("Empty"), QStringLiteral("Gone"), QStringLiteral("x"));
  ini.EraseSectionValues(QStringLiteral("Empty"));
  ini.Save();

  const QByteArray written = ReadWholeFile(path);
  EXPECT_EQ(written, ReadWholeFile(QStringLiteral(VK_SOURCE_DIR "/tests/data/unicode_ini_file_test/new_file.ini")));
  ASSERT_TRUE(written.startsWith("\xFF\xFE"));
  QByteArray text;
  ASSERT_EQ(RunShell(QStringLiteral("tail -c +3 '%1' | iconv -f UTF-16LE -t UTF-8").arg(path), &text), 0)
      << "iconv is needed for this test";
  EXPECT_TRUE(text.startsWith("[Unicode]\r\nEncoding=UTF-16LE\r\nProgram=Vaultkeep\r\n")) << text.constData();

  auto back = TUnicodeIniFile::CreateForRead(path);
  EXPECT_EQ(back.ReadString(QStringLiteral("task"), QStringLiteral("NAME"), QString()), kName);
  EXPECT_EQ(back.ReadInt64(kTask, QStringLiteral("Size"), 0), 5000000000);
  EXPECT_TRUE(back.SectionExists(QStringLiteral("Empty")));
  EXPECT_TRUE(back.ReadSection(QStringLiteral("Empty")).isEmpty());
}

TEST(UnicodeIniFile, ReadOnlyObjectNeverWrites) {
  TTempDir tmp;
  const QByteArray original = Utf16File("[Task]\r\nName=a\r\n");
  const QString path = tmp.write(QStringLiteral("task.vkt"), original);
  const auto before = ModTime(path);
  {
    auto ini = TUnicodeIniFile::CreateForRead(path);
    ini.WriteString(kTask, QStringLiteral("Name"), QStringLiteral("b"));
    ini.EraseSection(kTask);
    EXPECT_TRUE(ini.ReadOnly());
    ini.Save();
  }
  {
    // A writer that is never saved discards its changes, too.
    auto ini = TUnicodeIniFile::CreateForWrite(path, true);
    ini.WriteString(kTask, QStringLiteral("Name"), QStringLiteral("c"));
  }
  EXPECT_EQ(ReadWholeFile(path), original);
  const auto after = ModTime(path);
  EXPECT_EQ(before.tv_sec, after.tv_sec);
  EXPECT_EQ(before.tv_nsec, after.tv_nsec);

  // Reading a file that does not exist gives defaults and creates nothing.
  auto missing = TUnicodeIniFile::CreateForRead(tmp.file(QStringLiteral("none.vkt")));
  EXPECT_EQ(missing.ReadInteger(kTask, QStringLiteral("Mode"), 7), 7);
  missing.Save();
  EXPECT_FALSE(QFile::exists(tmp.file(QStringLiteral("none.vkt"))));
}

TEST(UnicodeIniFile, ReadsEveryInputEncodingAlike) {
  const char* text = "; comment\r\n[Task]\r\n  Name = Grüße € 𝄞  \r\nmode=3\n[task]\nLate=yes\n";
  QByteArray utf8(text);
  QByteArray cp1252("[Task]\nName=Gr\xFC\xDF" "e \x80 x\nmode=3\n[task]\nLate=yes\n");
  struct Row {
    const char* name;
    QByteArray bytes;
    TIniEncoding encoding;
    QString expectedName;
  } rows[] = {
      {"utf-8 with mark", QByteArray("\xEF\xBB\xBF") + utf8, TIniEncoding::Utf8Bom, kName},
      {"utf-8 without mark", utf8, TIniEncoding::Utf8, kName},
      {"utf-16 le", Utf16File(text), TIniEncoding::Utf16LE, kName},
      {"windows-1252 fallback", cp1252, TIniEncoding::Utf8, QStringLiteral("Grüße € x")},
  };
  TTempDir tmp;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QString path = tmp.write(QString::fromLatin1(row.name), row.bytes);
    auto ini = TUnicodeIniFile::CreateForRead(path);
    EXPECT_EQ(ini.Encoding(), row.encoding);
    EXPECT_EQ(ini.ReadString(kTask, QStringLiteral("name"), QString()), row.expectedName);
    EXPECT_EQ(ini.ReadInteger(kTask, QStringLiteral("Mode"), 0), 3);
    // A repeated header continues its section.
    EXPECT_EQ(ini.ReadString(kTask, QStringLiteral("Late"), QString()), QStringLiteral("yes"));
    EXPECT_EQ(ini.ReadSections(), QStringList{kTask});
  }
}

TEST(UnicodeIniFile, ReadInt64Forms) {
  struct Row {
    const char* text;
    int64_t expected;
  } rows[] = {
      {"0x1F", 31},
      {"0X1f", 31},
      {"$1F", 31},
      {"-$1F", -31},
      {"0x", -5},
      {"$", -5},
      {"", -5},
      {"12abc", -5},
      {"1 2", -5},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", -5},
      {"0xFFFFFFFFFFFFFFFF", -1},
      {"0x1FFFFFFFFFFFFFFFF", -5},
  };
  TTempDir tmp;
  auto ini = TUnicodeIniFile::CreateForWrite(tmp.file(QStringLiteral("n.ini")), true);
  for (const Row& row : rows) {
    ini.WriteString(kTask, QStringLiteral("V"), QString::fromLatin1(row.text));
    EXPECT_EQ(ini.ReadInt64(kTask, QStringLiteral("V"), -5), row.expected) << row.text;
  }
  EXPECT_EQ(ini.ReadInt64(kTask, QStringLiteral("Missing"), -5), -5);
  // The 32-bit reader applies the same forms within 32 bits.
  ini.WriteString(kTask, QStringLiteral("V"), QStringLiteral("0xFFFFFFFF"));
  EXPECT_EQ(ini.ReadInteger(kTask, QStringLiteral("V"), 0), -1);
  ini.WriteString(kTask, QStringLiteral("V"), QStringLiteral("2147483648"));
  EXPECT_EQ(ini.ReadInteger(kTask, QStringLiteral("V"), 9), 9);
}

TEST(UnicodeIniFile, CreateForWriteKeepsOrResetsContent) {
  TTempDir tmp;
  const QString path =
      tmp.write(QStringLiteral("a.ini"), QByteArray("[Unicode]\nEncoding=UTF-8\n[Task]\nName=x\n[Log]\nLevel=2\n"));

  auto keep = TUnicodeIniFile::CreateForWrite(path, false);
  keep.Save();
  auto reread = TUnicodeIniFile::CreateForRead(path);
  EXPECT_EQ(reread.Encoding(), TIniEncoding::Utf16LE);
  EXPECT_EQ(reread.ReadString(QStringLiteral("Unicode"), QStringLiteral("Encoding"), QString()),
            QStringLiteral("UTF-8"));
  EXPECT_EQ(reread.ReadInteger(QStringLiteral("Log"), QStringLiteral("Level"), 0), 2);

  // A present section without the key gets it added.
  tmp.write(QStringLiteral("b.ini"), QByteArray("[Unicode]\nProgram=Vaultkeep\n"));
  auto added = TUnicodeIniFile::CreateForWrite(tmp.file(QStringLiteral("b.ini")), false);
  EXPECT_EQ(added.ReadString(QStringLiteral("Unicode"), QStringLiteral("Encoding"), QString()),
            QStringLiteral("UTF-16LE"));

  auto cleared = TUnicodeIniFile::CreateForWrite(path, true);
  cleared.Save();
  EXPECT_EQ(ReadWholeFile(path), Utf16File("[Unicode]\r\nEncoding=UTF-16LE\r\n\r\n"));
}

// A file whose [Unicode] stands last: moving it first must leave every other
// section reachable under its own name, before and after the save.
TEST(UnicodeIniFile, UnicodeSectionMovesFirstAndLookupsFollow) {
  TTempDir tmp;
  const QString path = tmp.write(QStringLiteral("late.ini"),
                                 QByteArray("[Task]\nName=x\n[Log]\nLevel=2\n[Unicode]\nProgram=Vaultkeep\n"));
  auto ini = TUnicodeIniFile::CreateForWrite(path, false);
  EXPECT_EQ(ini.ReadSections(), (QStringList{QStringLiteral("Unicode"), kTask, QStringLiteral("Log")}));
  EXPECT_EQ(ini.ReadString(kTask, QStringLiteral("Name"), QString()), QStringLiteral("x"));
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("Log"), QStringLiteral("Level"), 0), 2);
  EXPECT_EQ(ini.ReadString(QStringLiteral("Unicode"), QStringLiteral("Program"), QString()), QStringLiteral("Vaultkeep"));
  ini.WriteString(kTask, QStringLiteral("Password"), QStringLiteral("scrambled"));
  ini.WriteProgramInfo(QStringLiteral("Version"), QStringLiteral("6.4"));
  ini.Save();

  EXPECT_EQ(ReadWholeFile(path),
            Utf16File("[Unicode]\r\nProgram=Vaultkeep\r\nEncoding=UTF-16LE\r\nVersion=6.4\r\n\r\n"
                      "[Task]\r\nName=x\r\nPassword=scrambled\r\n\r\n[Log]\r\nLevel=2\r\n\r\n"));
}

TEST(UnicodeIniFile, EntryEditing) {
  TTempDir tmp;
  auto ini = TUnicodeIniFile::CreateForWrite(tmp.file(QStringLiteral("e.ini")), true);
  ini.WriteString(kTask, QStringLiteral("A"), QStringLiteral("1"));
  ini.WriteString(kTask, QStringLiteral("B"), QStringLiteral("2"));
  ini.WriteString(kTask, QStringLiteral("a"), QStringLiteral("3"));  // same key, other case
  EXPECT_EQ(ini.ReadSection(kTask), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
  EXPECT_EQ(ini.ReadString(kTask, QStringLiteral("A"), QString()), QStringLiteral("3"));
  ini.DeleteKey(kTask, QStringLiteral("b"));
  EXPECT_FALSE(ini.ValueExists(kTask, QStringLiteral("B")));
  ini.EraseSectionValues(QStringLiteral("NoSuchSection"));
  EXPECT_FALSE(ini.SectionExists(QStringLiteral("NoSuchSection")));
  ini.EraseSection(kTask);
  EXPECT_FALSE(ini.SectionExists(kTask));

  // A line break in a value must not start a line of its own.
  ini.WriteString(kTask, QStringLiteral("Subject"), QStringLiteral("x\r\nPassword=injected"));
  ini.Save();
  auto back = TUnicodeIniFile::CreateForRead(ini.FileName());
  EXPECT_FALSE(back.ValueExists(kTask, QStringLiteral("Password")));
  EXPECT_EQ(back.ReadString(kTask, QStringLiteral("Subject"), QString()), QStringLiteral("x  Password=injected"));
}

TEST(UnicodeIniFile, ManySectionsLoadInLinearTime) {
  // Found by their case-folded names in an index; looking each one up used to
  // take time in proportion to the sections before it (160,000 took minutes).
  TTempDir tmp;
  constexpr int kSections = 50000;
  QByteArray text;
  for (int i = 0; i < kSections; ++i) text += "[Sect" + QByteArray::number(i) + "]\nKey=" + QByteArray::number(i) + "\n";
  const QString path = tmp.write(QStringLiteral("many.ini"), text);
  const double started = ThreadCpuSeconds();
  auto ini = TUnicodeIniFile::CreateForRead(path);
  ASSERT_EQ(ini.SectionCount(), kSections);
  for (int i = 0; i < kSections; i += 997)
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("SECT%1").arg(i), QStringLiteral("key"), -1), i);
  EXPECT_LT(ThreadCpuSeconds() - started, 30.0);  // a hang guard, not a speed goal

  // Erasing keeps the index in step with the sections.
  ini.EraseSection(QStringLiteral("sect0"));
  EXPECT_FALSE(ini.SectionExists(QStringLiteral("Sect0")));
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("Sect49999"), QStringLiteral("Key"), -1), 49999);
  ini.WriteInteger(QStringLiteral("Sect0"), QStringLiteral("Key"), 7);
  EXPECT_EQ(ini.ReadSections().last(), QStringLiteral("Sect0"));
  EXPECT_EQ(ini.KeyCount(QStringLiteral("SECT0")), 1);
  EXPECT_EQ(ini.KeyCount(QStringLiteral("none")), 0);
}

TEST(UnicodeIniFile, FilesLargerThanSettingsAreRefused) {
  TTempDir tmp;
  const QString path = tmp.write(QStringLiteral("big.ini"), "[A]\nK=1\n");
  ASSERT_EQ(::truncate(path.toUtf8().constData(), TMemIniFile::kMaxIniFileSize + 1), 0);
  try {
    TUnicodeIniFile::CreateForRead(path);
    ADD_FAILURE() << "loaded";
  } catch (const EReadError& e) {
    const QString text = QString::fromUtf8(e.what());
    EXPECT_TRUE(text.contains(path)) << e.what();
    EXPECT_TRUE(text.contains("The file is larger than 256 MiB, the limit of a task or settings file")) << e.what();
  }
}

TEST(UnicodeIniFile, UndecodableNameBytesSurviveBothEncodings) {
  // A name byte that is not UTF-8 (0xE9) is held as the lone surrogate U+DCE9.
  const QString name = QStringLiteral("/data/caf") + QChar(char16_t(0xDCE9));
  TTempDir tmp;
  for (TIniEncoding encoding : {TIniEncoding::Utf16LE, TIniEncoding::Utf8}) {
    auto ini = TUnicodeIniFile::CreateForWrite(tmp.file(QStringLiteral("s.ini")), true);
    ini.SetEncoding(encoding);
    ini.WriteString(kTask, QStringLiteral("Source"), name);
    ini.Save();
    auto back = TUnicodeIniFile::CreateForRead(ini.FileName());
    EXPECT_EQ(back.Encoding(), encoding);
    EXPECT_EQ(back.ReadString(kTask, QStringLiteral("Source"), QString()), name);
  }
}

TEST(UnicodeIniFile, SaveKeepsPermissionsAndFollowsLinks) {
  TTempDir tmp;
  const QString real = tmp.write(QStringLiteral("real.ini"), Utf16File("[Task]\r\n"));
  ASSERT_EQ(::chmod(real.toUtf8().constData(), 0600), 0);
  const QString link = tmp.file(QStringLiteral("link.ini"));
  ASSERT_EQ(::symlink("real.ini", link.toUtf8().constData()), 0);

  auto ini = TUnicodeIniFile::CreateForWrite(link, false);
  ini.WriteString(kTask, QStringLiteral("Password"), QStringLiteral("scrambled"));
  ini.Save();

  struct stat st {};
  ASSERT_EQ(::lstat(link.toUtf8().constData(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat(real.toUtf8().constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_TRUE(TUnicodeIniFile::CreateForRead(real).ValueExists(kTask, QStringLiteral("Password")));
  EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
}

TEST(UnicodeIniFile, FailedSaveNamesFileAndKeepsOldOne) {
  TTempDir tmp;
  ASSERT_EQ(::chmod(tmp.path().toUtf8().constData(), 0755), 0);
  const QByteArray original = Utf16File("[Task]\r\nName=old\r\n");
  const QString path = tmp.write(QStringLiteral("locked/task.vkt"), original);
  const QString dir = tmp.file(QStringLiteral("locked"));
  ASSERT_EQ(::chmod(dir.toUtf8().constData(), 0555), 0);

  const QString result = RunUnprivileged([&] {
    try {
      auto ini = TUnicodeIniFile::CreateForWrite(path, true);
      ini.WriteString(kTask, QStringLiteral("Name"), QStringLiteral("new"));
      ini.Save();
    } catch (const EWriteError& e) {
      return QStringLiteral("EWriteError: ") + QString::fromUtf8(e.what());
    }
    return QStringLiteral("saved");
  });
  EXPECT_EQ(result, QStringLiteral("EWriteError: Error writing to \"%1\"").arg(path));
  EXPECT_EQ(ReadWholeFile(path), original);
  EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);

  // An unreadable file is an error, not an empty file a writer would replace.
  ASSERT_EQ(::chmod(path.toUtf8().constData(), 0600), 0);
  EXPECT_EQ(RunUnprivileged([&] {
              try {
                TUnicodeIniFile::CreateForRead(path);
              } catch (const EReadError& e) {
                return QString::fromUtf8(e.what()).left(16);
              }
              return QStringLiteral("read");
            }),
            QStringLiteral("Cannot open file"));
}

// A pipe, or a device, at a settings file's name (or behind a link there)
// is never opened in a way that waits, never read and never replaced: the
// save fails at once with the name, whether anyone holds the pipe open or not.
TEST(UnicodeIniFile, APipeOrDeviceAtTheNameFailsAtOnce) {
  TTempDir tmp;
  const QString pipe = tmp.file(QStringLiteral("task.buj"));
  ASSERT_EQ(::mkfifo(pipe.toUtf8().constData(), 0666), 0);
  const QString link = tmp.file(QStringLiteral("link.buj"));
  ASSERT_EQ(::symlink("/dev/zero", link.toUtf8().constData()), 0);
  for (const bool reader : {false, true}) {
    for (const QString& path : {pipe, link}) {
      SCOPED_TRACE(path.toStdString() + (reader ? " with a reader" : ""));
      const int held = reader ? ::open(pipe.toUtf8().constData(), O_RDWR | O_NONBLOCK) : -1;
      // In a child that an alarm ends: a wait in open() or read() fails the test.
      const int r = RunInChild([&] {
        ::alarm(30);
        try {
          auto ini = TUnicodeIniFile::CreateForWrite(path, true);
          ini.WriteString(kTask, QStringLiteral("Name"), QStringLiteral("new"));
          ini.Save();
        } catch (const EStreamError& e) {
          return QString::fromUtf8(e.what()).contains(path) ? 0 : 2;
        }
        return 1;
      });
      if (held >= 0) ::close(held);
      EXPECT_EQ(r, 0);
      struct stat st;
      ASSERT_EQ(::stat(pipe.toUtf8().constData(), &st), 0);
      EXPECT_TRUE(S_ISFIFO(st.st_mode));
      ASSERT_EQ(::lstat(link.toUtf8().constData(), &st), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode));
    }
  }
}

TEST(IniOneShot, SingleValuesKeepTheFilesEncoding) {
  TTempDir tmp;
  const QString path = tmp.write(QStringLiteral("config.ini"), QByteArray("[Main]\nLanguage=de\nCount=x\n"));
  EXPECT_EQ(ReadIniString(path, QStringLiteral("main"), QStringLiteral("language"), QString()), QStringLiteral("de"));
  EXPECT_EQ(ReadIniInteger(path, QStringLiteral("Main"), QStringLiteral("Count"), 4), 4);
  EXPECT_TRUE(ReadIniBool(path, QStringLiteral("Main"), QStringLiteral("Missing"), true));

  const auto before = ModTime(path);
  WriteIniString(path, QStringLiteral("Main"), QStringLiteral("Language"), QStringLiteral("de"));  // no change
  const auto after = ModTime(path);
  EXPECT_EQ(before.tv_nsec, after.tv_nsec);

  WriteIniInteger(path, QStringLiteral("Main"), QStringLiteral("Count"), 12);
  WriteIniBool(path, QStringLiteral("View"), QStringLiteral("Dark"), true);
  DeleteIniKey(path, QStringLiteral("Main"), QStringLiteral("Language"));
  EXPECT_EQ(ReadWholeFile(path), QByteArray("[Main]\r\nCount=12\r\n\r\n[View]\r\nDark=1\r\n\r\n"));

  const QString fresh = tmp.file(QStringLiteral("fresh.ini"));
  WriteIniString(fresh, QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("ü"));
  EXPECT_EQ(ReadWholeFile(fresh), QByteArray("[S]\r\nK=\xC3\xBC\r\n\r\n"));
}
