// A program that the tests start as a menu would: it records its arguments,
// each followed by a NUL byte, in "<argv[0]>.args". The file appears whole,
// written under a temporary name and renamed, so a test that sees it reads
// every argument.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  const std::string target = std::string(argv[0]) + ".args";
  const std::string temp = target + ".part";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return 2;
  for (int i = 1; i < argc; ++i) {
    const size_t len = std::strlen(argv[i]) + 1;  // with its NUL
    if (::write(fd, argv[i], len) != ssize_t(len)) return 3;
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) return 4;
  return std::rename(temp.c_str(), target.c_str()) == 0 ? 0 : 5;
}
