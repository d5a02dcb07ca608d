/*
 * Sorts a file by its leading bytes: GetExeKind picks the ELF, "#!" or desktop-entry branch, and
 * for ELF asks TElfFile for more. There Open has to come first, because it sets the width and byte
 * order all later header reads rely on. ScanSegments then collects the segments through which
 * ScanDynamic finds the names of the needed libraries. A file that cannot be opened, or is not a
 * regular one, ends as ekNone.
 */
#include "platform/exe_kind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QList>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/name_codec.h"

namespace {

// Reads an ELF file's headers defensively: every offset and count is checked.
class TElfFile {
 public:
  TElfFile(int fd, off_t size) : fd_(fd), size_(size) {}

  // Reads 52 bytes first, the size of a 32-bit header, as the byte telling the width is among
  // them; a 64-bit file is read again with 64. The final test refuses program header entries
  // shorter than what ScanSegments reads of each.
  bool Open() {
    uint8_t h[64];
    if (!Read(0, h, 52) || h[0] != 0x7F || h[1] != 'E' || h[2] != 'L' || h[3] != 'F') return false;
    if ((h[4] != 1 && h[4] != 2) || (h[5] != 1 && h[5] != 2)) return false;
    is64_ = h[4] == 2;
    le_ = h[5] == 1;
    if (is64_ && !Read(0, h, 64)) return false;
    type_ = unsigned(Get(h + 16, 2));
    phoff_ = is64_ ? Get(h + 32, 8) : Get(h + 28, 4);
    phentsize_ = unsigned(Get(h + (is64_ ? 54 : 42), 2));
    phnum_ = unsigned(Get(h + (is64_ ? 56 : 44), 2));
    return phentsize_ >= (is64_ ? 56u : 32u);
  }

  // Program headers: loadable segments, the interpreter and the dynamic section.
  void ScanSegments() {
    for (unsigned i = 0; i < phnum_ && i < 4096; ++i) {
      uint8_t p[56];
      if (!Read(phoff_ + uint64_t(i) * phentsize_, p, is64_ ? 56 : 32)) return;
      TSegment s;
      s.type = uint32_t(Get(p, 4));
      s.offset = is64_ ? Get(p + 8, 8) : Get(p + 4, 4);
      s.vaddr = is64_ ? Get(p + 16, 8) : Get(p + 8, 4);
      s.filesz = is64_ ? Get(p + 32, 8) : Get(p + 16, 4);
      if (s.type == 1) loads_.push_back(s);
      if (s.type == 2) dynamic_ = s, haveDynamic_ = true;
      if (s.type == 3) haveInterp_ = true;
    }
  }

  // The dynamic section: needed libraries and the PIE flag.
  void ScanDynamic() {
    if (!haveDynamic_) return;
    const unsigned entry = is64_ ? 16 : 8;
    std::vector<uint64_t> needed;
    uint64_t strtab = 0, strsz = 0;
    bool haveStrtab = false;
    for (uint64_t k = 0; k < dynamic_.filesz / entry && k < 65536; ++k) {
      uint8_t d[16];
      if (!Read(dynamic_.offset + k * entry, d, entry)) break;
      // Tag and value each take half an entry: 8 bytes in a 64-bit file, 4 in a 32-bit one.
      uint64_t tag = Get(d, entry / 2), val = Get(d + entry / 2, entry / 2);
      if (tag == 0) break;
      if (tag == 1) needed.push_back(val);
      if (tag == 5) strtab = val, haveStrtab = true;
      if (tag == 10) strsz = val;
      if (tag == 0x6ffffffb) flags1_ = val;
    }
    uint64_t stroff;
    // The string table is given as a memory address, so a loadable segment must map it to a file
    // offset. Names wait in needed until here because the table's entry may follow theirs.
    if (!haveStrtab || !FileOffset(strtab, stroff)) return;
    for (uint64_t n : needed) {
      if (strsz && n >= strsz) continue;
      char buf[256];
      // With strsz 100 and n 90 only 10 bytes are read; the next lines also stop at the end of the
      // file, so a name near it does not fail the read.
      uint64_t len = strsz ? std::min<uint64_t>(sizeof buf, strsz - n) : sizeof buf;
      if (stroff + n >= uint64_t(size_)) continue;
      len = std::min<uint64_t>(len, uint64_t(size_) - (stroff + n));
      if (!Read(stroff + n, buf, size_t(len))) continue;
      libraries_ << QByteArray(buf, qsizetype(qstrnlen(buf, uint(len))));
    }
  }

  // Type 2 is a fixed-address program. Type 3 covers both shared libraries and
  // position-independent programs, so it needs an interpreter or the PIE flag to count.
  bool IsProgram() const {
    constexpr uint64_t DF_1_PIE = 0x08000000;
    return type_ == 2 || (type_ == 3 && (haveInterp_ || (flags1_ & DF_1_PIE)));
  }
  const QList<QByteArray>& libraries() const { return libraries_; }

 private:
  struct TSegment {
    uint32_t type = 0;
    uint64_t offset = 0, vaddr = 0, filesz = 0;
  };

  // The bytes 12 34 (hex) give 0x3412 in a little-endian file and 0x1234 in a big-endian one,
  // whatever the host's order.
  uint64_t Get(const uint8_t* p, int n) const {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint64_t(p[le_ ? i : n - 1 - i]) << (8 * i);
    return v;
  }

  bool Read(uint64_t offset, void* buf, size_t n) const {
    // Subtracting after the first test avoids offset + n, which could wrap around for a huge
    // offset.
    if (offset > uint64_t(size_) || n > uint64_t(size_) - offset) return false;
    size_t done = 0;
    while (done < n) {
      ssize_t r = ::pread(fd_, static_cast<char*>(buf) + done, n - done, off_t(offset + done));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      done += size_t(r);
    }
    return true;
  }

  // Address 0x1010 in a segment with vaddr 0x1000, offset 0x400 and filesz 0x200 gives 0x410. The
  // bound is filesz, as memory beyond it has no bytes in the file.
  bool FileOffset(uint64_t vaddr, uint64_t& offset) const {
    for (const TSegment& s : loads_)
      if (vaddr >= s.vaddr && vaddr - s.vaddr < s.filesz) {
        offset = s.offset + (vaddr - s.vaddr);
        return true;
      }
    return false;
  }

  int fd_;
  off_t size_;
  bool is64_ = false, le_ = true, haveInterp_ = false, haveDynamic_ = false;
  unsigned type_ = 0, phentsize_ = 0, phnum_ = 0;
  uint64_t phoff_ = 0, flags1_ = 0;
  std::vector<TSegment> loads_;
  TSegment dynamic_;
  QList<QByteArray> libraries_;
};

bool IsWindowingLibrary(const QByteArray& name) {
  static const char* const kPrefixes[] = {"libX11.so", "libxcb.so", "libwayland-client.so", "libgtk-", "libgdk-",
                                          "libQt5Gui.so", "libQt6Gui.so", "libQtGui.so", "libSDL2-", "libSDL2.so",
                                          "libSDL3.so", "libglfw.so", "libfltk", "libwx_gtk", "libtk8"};
  // A prefix match lets version suffixes through, such as "libX11.so.6".
  for (const char* p : kPrefixes)
    if (name.startsWith(p)) return true;
  return false;
}

// The first line that is neither blank nor a comment decides.
bool IsDesktopEntry(const QByteArray& head) {
  for (QByteArray line : head.split('\n')) {
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    return line == "[Desktop Entry]";
  }
  return false;
}

}  // namespace

int GetExeKind(const QString& fileName) {
  const QByteArray path = EncodeFileName(fileName);
  // O_NONBLOCK keeps the open of a pipe from waiting for a writer; fstat then rules the pipe out.
  int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return ekNone;
  struct stat st;
  int kind = ekNone;
  char head[4096];
  ssize_t n = 0;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    n = ::pread(fd, head, sizeof head, 0);
    if (n >= 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') {
      TElfFile elf(fd, st.st_size);
      if (elf.Open()) {
        elf.ScanSegments();
        elf.ScanDynamic();
        if (elf.IsProgram()) {
          // One windowing library among those needed is enough to change this; a program without a
          // dynamic section stays ekConsole.
          kind = ekConsole;
          for (const QByteArray& lib : elf.libraries())
            if (IsWindowingLibrary(lib)) kind = ekWindowed;
        }
      }
    } else if (n >= 2 && head[0] == '#' && head[1] == '!') {
      kind = ekConsole;
    } else if (path.endsWith(".desktop") && n > 0 && IsDesktopEntry(QByteArray(head, n))) {
      kind = ekShellLink;
    }
  }
  ::close(fd);
  return kind;
}

bool IsConsoleProgram(const QString& fileName) { return GetExeKind(fileName) == ekConsole; }
