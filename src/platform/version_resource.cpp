#include "platform/version_resource.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "platform/name_codec.h"
#include "vk_version.h"

#define VK_STRINGIFY2(x) #x
#define VK_STRINGIFY(x) VK_STRINGIFY2(x)

// Kept by "used" even though nothing refers to it by name.
[[gnu::used, gnu::section(".vkversion")]] const char kVaultkeepVersionResource[] =
    "CompanyName=Vaultkeep developers\n"
    "FileDescription=" VK_PROGRAM_NAME " backup program\n"
    "FileVersion=" VK_STRINGIFY(VK_VERSION_MAJOR) "." VK_STRINGIFY(VK_VERSION_MINOR) "." VK_STRINGIFY(
        VK_VERSION_PATCH) "." VK_STRINGIFY(VK_VERSION_BUILD) "\n"
    "InternalName=" VK_PROGRAM_NAME "\n"
    "LegalCopyright=Copyright (C) Vaultkeep developers\n"
    "Comments=\n";

namespace {

constexpr uint64_t kMaxSection = 1 << 16;
constexpr uint32_t kShtNobits = 8;

class TFd {
 public:
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

bool ReadAt(int fd, uint64_t offset, size_t size, QByteArray& out) {
  out.resize(qsizetype(size));
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd, out.data() + done, size - done, off_t(offset + done));
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// Little- or big-endian unsigned field of Bytes at Pos.
uint64_t Field(const QByteArray& bytes, qsizetype pos, int width, bool bigEndian) {
  if (pos < 0 || pos + width > bytes.size()) return 0;
  uint64_t v = 0;
  for (int i = 0; i < width; ++i) {
    int shift = bigEndian ? (width - 1 - i) * 8 : i * 8;
    v |= uint64_t(uint8_t(bytes[pos + i])) << shift;
  }
  return v;
}

}  // namespace

bool ReadVersionResource(const QString& fileName, QByteArray& block) {
  block.clear();
  TFd fd(::open(EncodeFileName(fileName).constData(), O_RDONLY | O_CLOEXEC));
  QByteArray header;
  if (fd.get() < 0 || !ReadAt(fd.get(), 0, 64, header) || !header.startsWith("\x7F" "ELF")) return false;
  bool is64 = header[4] == 2, big = header[5] == 2;
  if ((header[4] != 1 && !is64) || (header[5] != 1 && !big)) return false;
  auto field = [&](const QByteArray& b, qsizetype pos, int width) { return Field(b, pos, width, big); };

  uint64_t shoff = is64 ? field(header, 0x28, 8) : field(header, 0x20, 4);
  uint64_t shentsize = field(header, is64 ? 0x3A : 0x2E, 2);
  uint64_t shnum = field(header, is64 ? 0x3C : 0x30, 2);
  uint64_t shstrndx = field(header, is64 ? 0x3E : 0x32, 2);
  if (shoff == 0 || shnum == 0 || shstrndx >= shnum || shentsize < (is64 ? 64u : 40u)) return false;

  QByteArray table;
  if (!ReadAt(fd.get(), shoff, size_t(shnum * shentsize), table)) return false;
  struct TSection {
    uint64_t name, type, offset, size;
  };
  auto section = [&](uint64_t i) {
    qsizetype base = qsizetype(i * shentsize);
    return is64 ? TSection{field(table, base, 4), field(table, base + 4, 4), field(table, base + 24, 8),
                           field(table, base + 32, 8)}
                : TSection{field(table, base, 4), field(table, base + 4, 4), field(table, base + 16, 4),
                           field(table, base + 20, 4)};
  };
  TSection names = section(shstrndx);
  QByteArray strings;
  if (names.size > (1 << 20) || !ReadAt(fd.get(), names.offset, size_t(names.size), strings)) return false;

  for (uint64_t i = 0; i < shnum; ++i) {
    TSection s = section(i);
    if (s.name >= uint64_t(strings.size())) continue;
    if (std::strcmp(strings.constData() + s.name, kVersionSectionName) != 0) continue;
    if (s.type == kShtNobits || s.size > kMaxSection) return false;
    if (!ReadAt(fd.get(), s.offset, size_t(s.size), block)) return false;
    // The section of a C string carries its terminating zero.
    while (block.endsWith('\0')) block.chop(1);
    return true;
  }
  return false;
}
