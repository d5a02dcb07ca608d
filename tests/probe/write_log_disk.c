// A disk that records, in order, every write and every flush the kernel
// sends it: one file "disk" in a FUSE file system, written through to an
// image file, for a loop device with direct I/O. Each write appends to the
// log a record (kind 1, length, offset, then the bytes), each flush a record
// of kind 2; a reply goes out only once its record is in the log file, so
// the log's size always covers what the kernel was told is done.
//
//   write_log_disk IMAGE LOG MOUNTPOINT
//
// Runs in the foreground until the mount point is unmounted.
#define FUSE_USE_VERSION 26
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int image = -1, logFd = -1;
static off_t imageSize = 0;

struct record {
  uint32_t kind;  // 1 write, 2 flush
  uint32_t length;
  uint64_t offset;
};

static int put(const void* data, size_t size) {
  const char* p = data;
  while (size > 0) {
    const ssize_t n = write(logFd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -EIO;
    p += n;
    size -= (size_t)n;
  }
  return 0;
}

static int do_getattr(const char* path, struct stat* st) {
  memset(st, 0, sizeof *st);
  if (strcmp(path, "/") == 0) {
    st->st_mode = S_IFDIR | 0755;
    st->st_nlink = 2;
    return 0;
  }
  if (strcmp(path, "/disk") != 0) return -ENOENT;
  st->st_mode = S_IFREG | 0600;
  st->st_nlink = 1;
  st->st_size = imageSize;
  return 0;
}

static int do_readdir(const char* path, void* buf, fuse_fill_dir_t fill, off_t off, struct fuse_file_info* fi) {
  (void)off;
  (void)fi;
  if (strcmp(path, "/") != 0) return -ENOENT;
  fill(buf, ".", NULL, 0);
  fill(buf, "..", NULL, 0);
  fill(buf, "disk", NULL, 0);
  return 0;
}

static int do_open(const char* path, struct fuse_file_info* fi) {
  if (strcmp(path, "/disk") != 0) return -ENOENT;
  fi->direct_io = 1;
  return 0;
}

static int do_read(const char* path, char* buf, size_t size, off_t off, struct fuse_file_info* fi) {
  (void)path;
  (void)fi;
  const ssize_t n = pread(image, buf, size, off);
  return n < 0 ? -errno : (int)n;
}

static int do_write(const char* path, const char* buf, size_t size, off_t off, struct fuse_file_info* fi) {
  (void)path;
  (void)fi;
  if (off >= imageSize) return -ENOSPC;
  if ((off_t)size > imageSize - off) size = (size_t)(imageSize - off);
  const struct record r = {1, (uint32_t)size, (uint64_t)off};
  if (put(&r, sizeof r) != 0 || put(buf, size) != 0) return -EIO;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = pwrite(image, buf + done, size - done, off + (off_t)done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -EIO;
    done += (size_t)n;
  }
  return (int)size;
}

static int do_fsync(const char* path, int datasync, struct fuse_file_info* fi) {
  (void)path;
  (void)datasync;
  (void)fi;
  const struct record r = {2, 0, 0};
  return put(&r, sizeof r);
}

static int do_truncate(const char* path, off_t size) {
  (void)path;
  return size == imageSize ? 0 : -EPERM;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s IMAGE LOG MOUNTPOINT\n", argv[0]);
    return 2;
  }
  image = open(argv[1], O_RDWR | O_CLOEXEC);
  logFd = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
  struct stat st;
  if (image < 0 || logFd < 0 || fstat(image, &st) != 0) {
    perror("write_log_disk");
    return 1;
  }
  imageSize = st.st_size;
  static struct fuse_operations ops;
  ops.getattr = do_getattr;
  ops.readdir = do_readdir;
  ops.open = do_open;
  ops.read = do_read;
  ops.write = do_write;
  ops.fsync = do_fsync;
  ops.truncate = do_truncate;
  // Single-threaded: the log holds the requests in the order they were served.
  char* args[] = {argv[0], argv[3], "-f", "-s", "-o", "direct_io,big_writes,max_write=131072,fsname=writelog", NULL};
  return fuse_main((int)(sizeof args / sizeof *args) - 1, args, &ops, NULL);
}
