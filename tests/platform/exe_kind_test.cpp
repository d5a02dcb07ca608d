/*
 * Checks how files are sorted into windowed programs, console programs, shell links and none of
 * these. TElfWriter turns a TElfSpec into the bytes of a small ELF file, so the tests control the
 * word size, byte order, interpreter and needed libraries without a compiler. The results are
 * written to a temporary folder and classified, first intact, then cut short or with damaged
 * fields.
 */
#include "platform/exe_kind.h"

#include <gtest/gtest.h>

#include <QList>
#include <cstdint>

#include "platform/desktop_link.h"
#include "support/temp_dir.h"

namespace {

// A minimal ELF file: header, program headers (one load segment over the whole file,
// an optional interpreter, the dynamic section), the interpreter text, the string
// table and the dynamic entries.
struct TElfSpec {
  bool is64 = true;
  bool littleEndian = true;
  int type = 3;  // ET_DYN
  bool interp = true;
  // Library names, each becoming one DT_NEEDED entry in this order.
  QList<QByteArray> needed;
  // Zero leaves the DT_FLAGS_1 entry out altogether.
  uint64_t flags1 = 0;
};

class TElfWriter {
 public:
  explicit TElfWriter(const TElfSpec& s) : s_(s) {}

  // Works out all offsets first, because the headers point forward to parts that come later, then
  // fills a zeroed buffer of the final size.
  QByteArray Build() {
    const int ehsize = s_.is64 ? 64 : 52, phsize = s_.is64 ? 56 : 32, dynsize = s_.is64 ? 16 : 8;
    const int phnum = s_.interp ? 3 : 2;
    // Each virtual address is this base plus the file offset. DT_STRTAB holds such an address, so
    // a reader must map it back through the load segment to find the names.
    const uint64_t base = 0x400000;
    const QByteArray interp = "/lib64/ld-linux-x86-64.so.2";
    // The leading zero byte makes offset 0 the empty name. With libgtk-3.so.0 and libc.so.6 the
    // recorded offsets are 1 and 15, as the first name takes 13 bytes and its terminator.
    QByteArray strtab("\0", 1);
    QList<uint64_t> nameOffsets;
    for (const QByteArray& n : s_.needed) {
      nameOffsets << uint64_t(strtab.size());
      strtab += n + '\0';
    }
    const uint64_t interpOff = ehsize + phnum * phsize;
    const uint64_t strOff = interpOff + interp.size() + 1;
    const uint64_t dynOff = strOff + strtab.size();
    // The 3 covers DT_STRTAB, DT_STRSZ and the closing DT_NULL. The last is never written: the
    // zero bytes already in the buffer form it.
    const int dynCount = int(nameOffsets.size()) + 3 + (s_.flags1 ? 1 : 0);  // with DT_NULL
    const uint64_t total = dynOff + uint64_t(dynCount) * dynsize;

    out_ = QByteArray(int(total), '\0');
    out_[0] = 0x7F, out_[1] = 'E', out_[2] = 'L', out_[3] = 'F';
    out_[4] = s_.is64 ? 2 : 1;
    out_[5] = s_.littleEndian ? 1 : 2;
    out_[6] = 1;
    Put(16, 2, uint64_t(s_.type));
    Put(18, 2, 62);
    if (s_.is64) {
      // The program headers directly follow the file header, so their offset equals its size.
      Put(32, 8, uint64_t(ehsize));
      Put(52, 2, uint64_t(ehsize));
      Put(54, 2, uint64_t(phsize));
      Put(56, 2, uint64_t(phnum));
    } else {
      Put(28, 4, uint64_t(ehsize));
      Put(40, 2, uint64_t(ehsize));
      Put(42, 2, uint64_t(phsize));
      Put(44, 2, uint64_t(phnum));
    }
    int ph = ehsize;
    // Segment types are 1 for PT_LOAD, 3 for PT_INTERP and 2 for PT_DYNAMIC.
    Segment(ph, 1, 0, base, total);
    ph += phsize;
    if (s_.interp) {
      Segment(ph, 3, interpOff, base + interpOff, uint64_t(interp.size()) + 1);
      ph += phsize;
      out_.replace(int(interpOff), interp.size(), interp);
    }
    Segment(ph, 2, dynOff, base + dynOff, uint64_t(dynCount) * dynsize);
    out_.replace(int(strOff), strtab.size(), strtab);
    uint64_t d = dynOff;
    // Tag and value each take half an entry, 8 bytes in a 64-bit file and 4 in a 32-bit one.
    auto dyn = [&](uint64_t tag, uint64_t val) {
      Put(int(d), dynsize / 2, tag);
      Put(int(d + dynsize / 2), dynsize / 2, val);
      d += dynsize;
    };
    for (uint64_t off : nameOffsets) dyn(1, off);  // DT_NEEDED
    dyn(5, base + strOff);                          // DT_STRTAB
    dyn(10, uint64_t(strtab.size()));               // DT_STRSZ
    if (s_.flags1) dyn(0x6ffffffb, s_.flags1);      // DT_FLAGS_1
    return out_;
  }

 private:
  // Writes the low n bytes of v in the file's byte order: the value 3 in two bytes becomes 03 00
  // in little-endian and 00 03 in big-endian.
  void Put(int at, int n, uint64_t v) {
    for (int i = 0; i < n; ++i) out_[at + (s_.littleEndian ? i : n - 1 - i)] = char((v >> (8 * i)) & 0xFF);
  }
  // The two layouts differ in more than field width, so each has its own offsets. Flags, physical
  // address and alignment stay zero.
  void Segment(int at, uint32_t type, uint64_t offset, uint64_t vaddr, uint64_t size) {
    Put(at, 4, type);
    if (s_.is64) {
      Put(at + 8, 8, offset);
      Put(at + 16, 8, vaddr);
      Put(at + 32, 8, size);
      Put(at + 40, 8, size);
    } else {
      Put(at + 4, 4, offset);
      Put(at + 8, 4, vaddr);
      Put(at + 16, 4, size);
      Put(at + 20, 4, size);
    }
  }

  TElfSpec s_;
  QByteArray out_;
};

QByteArray Elf(TElfSpec s) { return TElfWriter(s).Build(); }

TEST(ExeKind, KindsOfFiles) {
  TTempDir dir;
  ASSERT_EQ(CreateShortcut(dir.file("link.desktop"), "/bin/true", "", "", "", false), 0);
  TElfSpec gtk{true, true, 3, true, {"libgtk-3.so.0", "libc.so.6"}};
  TElfSpec qt32be{false, false, 2, false, {"libc.so.6", "libQt6Gui.so.6"}};
  TElfSpec console{true, true, 3, true, {"libQt6Core.so.6", "libc.so.6"}};
  // The flag is DF_1_PIE. Without an interpreter it is what tells this program from the shared
  // library below, which must not count as a program even though it needs libX11.
  TElfSpec staticPie{true, true, 3, false, {}, 0x08000000};
  TElfSpec library{true, true, 3, false, {"libX11.so.6"}};
  TElfSpec object{true, true, 1, false, {}};
  const struct {
    const char* name;
    QByteArray content;
    int kind;
  } rows[] = {
      {"gtk program", Elf(gtk), ekWindowed},
      {"32-bit big-endian Qt program", Elf(qt32be), ekWindowed},
      {"console program", Elf(console), ekConsole},
      {"static PIE", Elf(staticPie), ekConsole},
      {"shared library", Elf(library), ekNone},
      {"object file", Elf(object), ekNone},
      {"script", "#!/bin/sh\necho hi\n", ekConsole},
      {"text", "just text\n", ekNone},
      {"Windows program", "MZ\x90\0\3\0\0\0", ekNone},
      {"empty", "", ekNone},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const QString file = dir.write(QString("f-%1").arg(&r - rows), r.content);
    EXPECT_EQ(GetExeKind(file), r.kind);
    EXPECT_EQ(IsConsoleProgram(file), r.kind == ekConsole);
  }
  EXPECT_EQ(GetExeKind(dir.file("link.desktop")), ekShellLink);
  EXPECT_EQ(GetExeKind(dir.write("entry.txt", "[Desktop Entry]\nExec=x\n")), ekNone);  // not a .desktop file
  EXPECT_EQ(GetExeKind(dir.write("other.desktop", "[Other]\n")), ekNone);
  EXPECT_EQ(GetExeKind(dir.file("missing")), ekNone);
  EXPECT_EQ(GetExeKind(dir.path()), ekNone);
}

TEST(ExeKind, RealPrograms) {
  EXPECT_EQ(GetExeKind("/bin/sh"), ekConsole);
  EXPECT_EQ(GetExeKind("/proc/self/exe"), ekConsole);  // this test, linked to Qt Core only
  EXPECT_TRUE(IsConsoleProgram("/usr/bin/env"));
}

TEST(ExeKind, DamagedElfFilesAreReadSafely) {
  TTempDir dir;
  // The file has 337 bytes: 64 of header, 168 of program headers, 28 of interpreter text, 13 of
  // string table and 64 of dynamic entries. It is therefore windowed from a length of 305 on.
  const QByteArray good = Elf(TElfSpec{true, true, 3, true, {"libX11.so.6"}});
  // Every truncation, and a few corrupted header fields, must be read without harm.
  for (int len = 0; len <= good.size(); ++len) {
    const QString file = dir.write("cut", good.left(len));
    int kind = GetExeKind(file);
    // The library name counts once the dynamic entries naming it and the string table are
    // there: the first two of four (the last two are DT_STRSZ and the closing DT_NULL).
    EXPECT_EQ(kind == ekWindowed, len >= good.size() - 32) << len;
    EXPECT_TRUE(kind == ekNone || kind == ekConsole || kind == ekWindowed) << len;
  }
  // Losing the program headers leaves nothing to recognise. Losing the way to the library names
  // still leaves an interpreter, hence a console program. An oversized dynamic section does not
  // hide the entries in it.
  const struct {
    const char* field;
    int at;
    int kind;
  } damaged[] = {
      {"program header offset", 32, ekNone},
      {"program header size and count", 54, ekNone},
      {"load segment offset", 64 + 8, ekConsole},
      {"dynamic section offset", 64 + 56 * 2 + 8, ekConsole},
      {"dynamic section size", 64 + 56 * 2 + 32, ekWindowed},
  };
  for (const auto& d : damaged) {
    SCOPED_TRACE(d.field);
    QByteArray bad = good;
    // In an 8-byte field this sets the low half, giving a value near 4 GiB, far past the file's
    // end; at offset 54 it sets both entry size and count to 65535.
    for (int i = 0; i < 4; ++i) bad[d.at + i] = char(0xFF);
    EXPECT_EQ(GetExeKind(dir.write("bad", bad)), d.kind);
  }
}

}  // namespace
