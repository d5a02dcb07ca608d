/*
 * Creates and removes a test's folder and holds small file and shell helpers. Failing to create
 * the folder or a file throws, while ReadWholeFile and RunShell report failure through their
 * return values.
 */
#include "support/temp_dir.h"

#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "platform/name_codec.h"

namespace {
int RemoveEntry(const char* p, const struct stat*, int type, struct FTW*) {
  // chmod follows a link: a test's link to "/" made the whole system 0700.
  if (type != FTW_SL && type != FTW_SLN) ::chmod(p, 0700);
  return ::remove(p);
}

// For /tmp/a/b.txt it tries /tmp and then /tmp/a; mkdir fails on a folder that exists, which does
// no harm.
void MakeParents(const QByteArray& path) {
  for (qsizetype i = 1; i < path.size(); ++i)
    if (path[i] == '/') ::mkdir(path.left(i).constData(), 0755);
}
}  // namespace

TTempDir::TTempDir() : TTempDir(getenv("TMPDIR")) {}

TTempDir::TTempDir(const char* base) {
  // mkdtemp replaces the X's in this buffer, so tmpl then holds the real name.
  QByteArray tmpl = QByteArray(base && *base ? base : "/tmp") + "/vktest-XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = DecodeFileName(tmpl);
}

// FTW_DEPTH visits a folder after its contents, when it can be removed; FTW_PHYS keeps the walk
// from following links out of the tree.
TTempDir::~TTempDir() {
  // Make every folder writable first so read-only fixtures can go.
  nftw(EncodeFileName(path_).constData(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

QString TTempDir::write(const QString& name, const QByteArray& bytes) const {
  QString full = file(name);
  QByteArray p = EncodeFileName(full);
  MakeParents(p);
  int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create test file");
  qsizetype done = 0;
  // write may take fewer bytes than asked, so each round goes on from done.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n <= 0) break;
    done += n;
  }
  ::close(fd);
  return full;
}

QByteArray ReadWholeFile(const QString& path) {
  QByteArray out;
  int fd = ::open(EncodeFileName(path).constData(), O_RDONLY);
  if (fd < 0) return out;
  char buf[65536];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, n);
  ::close(fd);
  return out;
}

int RunShell(const QString& command, QByteArray* output) {
  FILE* f = popen(command.toUtf8().constData(), "r");
  if (!f) return -1;
  char buf[4096];
  size_t n;
  // Reads to the end even without an output, or the command could fill the pipe and block.
  while ((n = fread(buf, 1, sizeof buf, f)) > 0)
    if (output) output->append(buf, qsizetype(n));
  int st = pclose(f);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}
