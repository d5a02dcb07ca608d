/*
 * Checks shortcuts kept as .desktop entries: writing them, reading them back, their exact layout,
 * entries written by other programs, and refused input. The tests write into a temporary folder,
 * then compare either the fields that ReadShellLink returns or the raw bytes of the file. An
 * external validator judges the syntax as well, since a mistake shared by writer and reader would
 * survive a plain round trip.
 */
#include "platform/desktop_link.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>

#include "platform/name_codec.h"
#include "platform/win_errors.h"
#include "support/temp_dir.h"

namespace {

// Asserted before Validate is used, so that a missing tool fails with an install hint and not with
// an unexplained exit status.
bool HaveValidator() { return access("/usr/bin/desktop-file-validate", X_OK) == 0; }

// Runs desktop-file-validate; returns its exit status and output.
int Validate(const QString& file, QByteArray* output) {
  // The single quotes keep blanks in the path together, so the path itself must not contain a
  // single quote. The redirection puts the tool's error messages into the output too.
  return RunShell("desktop-file-validate '" + file + "' 2>&1", output);
}

TEST(DesktopLink, WrittenLinksValidateAndReadBack) {
  ASSERT_TRUE(HaveValidator()) << "desktop-file-validate is missing: install desktop-file-utils (scripts/setup)";
  TTempDir dir;
  // Arguments are one unsplit string in double-quote form, because the exact text must come back,
  // quotes included: "\"\" x" may not lose its empty first argument.
  const struct {
    const char* name;
    QString target, args, workDir, description;
    bool runAsAdmin;
  } rows[] = {
      {"plain", "/usr/bin/vaultkeep", "/auto", "/tmp", "Backup: daily", false},
      {"blanks and quotes", "/opt/My App/run", "\"/a b/t 1.vkt\" \"/a b/t2.vkt\" /hide", "/home/u/My Tasks",
       "Backup: t 1, t2", false},
      {"shell characters", "/opt/x/run$1", "\"a\\b\" 100% `cmd` $HOME \"say \"\"hi\"\"\" ;|&<>*?#()~'", "", "", false},
      {"empty arguments", "/usr/bin/vaultkeep", "", "", "", false},
      {"empty quoted argument", "/usr/bin/vaultkeep", "\"\" x", "", "", false},
      {"non-ASCII", QString::fromUtf8("/opt/Ärger/文件"), QString::fromUtf8("\"/daten/Übung.vkt\""),
       QString::fromUtf8("/daten/Ü"), QString::fromUtf8("Sicherung: Übung"), false},
      {"run as administrator", "/usr/bin/vaultkeep", "\"/etc/vk/all.vkt\" /auto", "/", "As admin", true},
      {"leading blank in description", "/usr/bin/vaultkeep", "x", "", " indented\tand\nmultiline ", false},
  };
  int i = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const QString link = dir.file(QString("link%1.desktop").arg(i++));
    ASSERT_EQ(CreateShortcut(link, r.target, r.args, r.workDir, r.description, r.runAsAdmin), 0);
    QByteArray out;
    EXPECT_EQ(Validate(link, &out), 0) << out.constData() << "\n" << ReadWholeFile(link).constData();

    // The outputs start non-empty and the flag starts as the opposite of what is expected, so a
    // reader that leaves an absent field untouched is caught.
    QString target = "x", args = "x", workDir = "x", description = "x";
    bool runAsAdmin = !r.runAsAdmin;
    ASSERT_EQ(ReadShellLink(link, target, args, workDir, description, runAsAdmin), 0);
    EXPECT_EQ(target, r.target);
    EXPECT_EQ(args, r.args);
    EXPECT_EQ(workDir, r.workDir);
    EXPECT_EQ(description, r.description);
    EXPECT_EQ(runAsAdmin, r.runAsAdmin);
    EXPECT_TRUE(ReadShortcut(link, target, args, workDir, description));

    struct stat st;
    ASSERT_EQ(stat(EncodeFileName(link).constData(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0755u);  // desktops launch only executable entries
  }
}

TEST(DesktopLink, FileLayout) {
  TTempDir dir;
  const QString link = dir.file("Vk-Bu-daily.desktop");
  ASSERT_EQ(CreateShortcut(link, "/opt/My App/run", "\"/a b/t.vkt\" /auto 100%", "", "", false), 0);
  // Name comes from the file name without its extension, and Icon from the last part of the
  // target. Exec doubles the percent sign, because a single one starts a field code there, while
  // the X-Vaultkeep-Arguments key keeps the arguments as given. The empty folder and description
  // produce no Path or Comment line.
  EXPECT_EQ(ReadWholeFile(link),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Vk-Bu-daily\n"
            "Exec=\"/opt/My App/run\" \"/a b/t.vkt\" /auto 100%%\n"
            "X-Vaultkeep-Arguments=\"/a b/t.vkt\" /auto 100%\n"
            "Icon=run\n"
            "Terminal=false\n");

  // Replacing a link leaves only the new one, and no temporary file behind.
  ASSERT_EQ(CreateShellLinkEx(link, "/bin/true", "", "", "/srv", "Second", 0, true), 0);
  // Running as administrator puts pkexec before the target. With no arguments there is no
  // X-Vaultkeep-Arguments line, and nothing of the first link is merged in.
  EXPECT_EQ(ReadWholeFile(link),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Vk-Bu-daily\n"
            "Comment=Second\n"
            "Exec=pkexec /bin/true\n"
            "Path=/srv\n"
            "Terminal=false\n");
  // The -A option lists hidden names as well, so a leftover temporary file starting with a dot
  // would show.
  QByteArray listing;
  RunShell("ls -A '" + dir.path() + "'", &listing);
  EXPECT_EQ(listing, "Vk-Bu-daily.desktop\n");
}

TEST(DesktopLink, ReadsEntriesWrittenByOthers) {
  TTempDir dir;
  // The entry mixes CRLF line ends, a comment, a translated key and blanks around an equals sign.
  // The second group repeats Exec and Path, which must not replace those of [Desktop Entry].
  const QString link = dir.write("other.desktop",
                                 "# made by hand\r\n"
                                 "[Desktop Entry]\r\n"
                                 "Name=Other\r\n"
                                 "Comment[de]=Anders\r\n"
                                 "Comment = The other one\r\n"
                                 "Exec=\"/usr/bin/my prog\" --title \"a \\\\\"q\\\\\" \\\\$x\" %U --flag\r\n"
                                 "Path=/work\r\n"
                                 "[Desktop Action new]\r\n"
                                 "Exec=/usr/bin/wrong\r\n"
                                 "Path=/wrong\r\n");
  QString target, args, workDir, description;
  bool runAsAdmin = true;
  ASSERT_EQ(ReadShellLink(link, target, args, workDir, description, runAsAdmin), 0);
  EXPECT_EQ(target, "/usr/bin/my prog");
  // The file holds \\"q\\" inside the quoted argument. Undoing the string escapes gives \"q\",
  // undoing the Exec quoting gives "q", and the argument is then written in our form as ""q"". The
  // field code %U is dropped, as it stands for files a desktop would pass.
  EXPECT_EQ(args, "--title \"a \"\"q\"\" $x\" --flag");
  EXPECT_EQ(workDir, "/work");
  EXPECT_EQ(description, "The other one");
  EXPECT_FALSE(runAsAdmin);

  // Arguments stored beside an Exec line that was edited afterwards no longer count.
  const QString edited = dir.write("edited.desktop",
                                   "[Desktop Entry]\nType=Application\nName=E\nExec=/bin/echo one two\n"
                                   "X-Vaultkeep-Arguments=\"old\"\n");
  // The stored text "old" does not match the arguments one two in Exec, so Exec wins.
  ASSERT_EQ(ReadShellLink(edited, target, args, workDir, description, runAsAdmin), 0);
  EXPECT_EQ(target, "/bin/echo");
  EXPECT_EQ(args, "one two");
}

TEST(DesktopLink, Failures) {
  TTempDir dir;
  QString target = "x", args = "x", workDir = "x", description = "x";
  bool runAsAdmin = true;
  EXPECT_EQ(ReadShellLink(dir.file("missing.desktop"), target, args, workDir, description, runAsAdmin),
            ERROR_FILE_NOT_FOUND);
  // A failed read clears the outputs, so the caller cannot mistake earlier values for the link's.
  EXPECT_TRUE(target.isEmpty() && args.isEmpty() && workDir.isEmpty() && description.isEmpty());
  EXPECT_FALSE(runAsAdmin);
  EXPECT_FALSE(ReadShortcut(dir.file("missing.desktop"), target, args, workDir, description));

  const QString noExec = dir.write("noexec.desktop", "[Desktop Entry]\nType=Application\nName=x\n");
  EXPECT_EQ(ReadShellLink(noExec, target, args, workDir, description, runAsAdmin), ERROR_INVALID_DATA);
  // An Exec line counts only inside the [Desktop Entry] group, which this text lacks.
  const QString text = dir.write("text.txt", "just some text\nExec=/bin/sh\n");
  EXPECT_EQ(ReadShellLink(text, target, args, workDir, description, runAsAdmin), ERROR_INVALID_DATA);
  // The entry is complete by itself; the 2097152 bytes of filler after it are what get it refused.
  const QString huge = dir.write("huge.desktop", "[Desktop Entry]\nExec=/bin/sh\n" + QByteArray(2 << 20, '#'));
  EXPECT_EQ(ReadShellLink(huge, target, args, workDir, description, runAsAdmin), ERROR_INVALID_DATA);

  EXPECT_EQ(CreateShortcut(dir.file("no/such/folder/x.desktop"), "/bin/true", "", "", "", false),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(CreateShortcut(dir.file("x.desktop"), "", "", "", "", false), ERROR_INVALID_PARAMETER);
}

// What a desktop cannot read it cannot start as written: bytes that are not
// UTF-8 or bare control characters in the target, arguments or folder are
// refused and nothing is written. A link file's own name may hold such bytes:
// its shown name spells them out.
TEST(DesktopLink, NamesADesktopCannotCarryAreRefused) {
  TTempDir dir;
  const QString bad = DecodeFileName(QByteArray("/data/t\xFE.vkt", 11));
  struct Case {
    const char* what;
    QString target, args, workDir;
  };
  // Each row spoils one field and leaves the others acceptable, so the error can only come from
  // that field.
  const Case cases[] = {{"target", DecodeFileName(QByteArray("/data/bin/r\xFFun", 12)), "", ""},
                        {"argument", "/bin/true", "\"" + bad + "\"", ""},
                        {"folder", "/bin/true", "", bad},
                        {"control character", "/bin/true", "\"a\x01b\"", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString link = dir.file("x.desktop");
    EXPECT_EQ(CreateShortcut(link, c.target, c.args, c.workDir, "", false), ERROR_INVALID_NAME);
    // The rows share one path, so a file left by a refused call would be noticed here.
    EXPECT_FALSE(QFileInfo::exists(link));
  }
  ASSERT_TRUE(HaveValidator()) << "desktop-file-validate is missing: install desktop-file-utils (scripts/setup)";
  const QString plain = dir.file("plain.desktop");
  // A line feed is accepted where other control characters are refused, because an entry can write
  // it as an escape and stay on one line. The %x must survive the doubling of percent signs.
  ASSERT_EQ(CreateShortcut(plain, "/bin/true", "\"two\nlines\" %x", "", "", false), 0);
  QByteArray out;
  EXPECT_EQ(Validate(plain, &out), 0) << out.constData();
  QString t, a, w, d;
  ASSERT_TRUE(ReadShortcut(plain, t, a, w, d));
  EXPECT_EQ(a, "\"two\nlines\" %x");
  const QString link = dir.file(DecodeFileName(QByteArray("l\xF0.desktop", 10)));
  ASSERT_EQ(CreateShortcut(link, "/bin/true", "", "", "", false), 0);
  const QByteArray bytes = ReadWholeFile(link);
  // QString::fromUtf8 replaces invalid bytes with U+FFFD, so encoding again gives the same bytes
  // only if the input was valid.
  EXPECT_EQ(QString::fromUtf8(bytes).toUtf8(), bytes);  // valid UTF-8
  // The byte 0xF0 is shown as \xF0, and the entry's own escaping doubles the backslash, so the
  // file holds l\\xF0.
  EXPECT_TRUE(bytes.contains("\nName=l\\\\xF0\n")) << bytes.constData();
}

}  // namespace
