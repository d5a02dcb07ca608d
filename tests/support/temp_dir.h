#pragma once
// A private temporary folder for one test, removed with everything below it.
#include <QByteArray>
#include <QString>

class TTempDir {
 public:
  TTempDir();
  // A folder below Base (a tmpfs such as "/dev/shm", where a new file is
  // named without a flush before) instead of $TMPDIR or /tmp.
  explicit TTempDir(const char* base);
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  // The folder, without trailing "/".
  const QString& path() const { return path_; }
  QString file(const QString& name) const { return path_ + QLatin1Char('/') + name; }
  // Writes Bytes to Name (created with its folders); returns the full path.
  QString write(const QString& name, const QByteArray& bytes) const;

 private:
  QString path_;
};

// Reads a whole file by its byte path; empty when it cannot be read.
QByteArray ReadWholeFile(const QString& path);
// Runs a shell command line; returns its exit status (-1 when it did not exit normally).
int RunShell(const QString& command, QByteArray* output = nullptr);
