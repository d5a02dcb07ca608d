#pragma once
// A journal: a small file of our own that records a change of several steps
// while it runs (a set of parts switched for a new set, a clean-up's folder
// hidden while it is emptied, a move into the trash). It appears complete
// (through the replace guard) and stays locked while its writer lives, so
// that a later run takes up only the journals of runs that ended before their
// change did (TakeOrphans). Used by one thread at a time.
#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class TJournalFile {
 public:
  TJournalFile() = default;
  ~TJournalFile();  // unlocks; the file stays unless Remove ran
  TJournalFile(const TJournalFile&) = delete;
  TJournalFile& operator=(const TJournalFile&) = delete;

  // Writes Data to a new file Dir/Prefix + a random tag (Dir is created
  // when missing). A Windows code.
  int Create(const QString& dir, const QString& prefix, const QByteArray& data);
  // Adds Data at the end; with Flush it is on disk when this returns.
  int Append(const QByteArray& data, bool flush);
  // Deletes the file (the change is complete), once what it recorded in its
  // folder is on the disk, emptied first as DeleteFileEmptied does.
  int Remove();
  const QByteArray& Data() const { return data_; }
  const QString& Path() const { return path_; }

  // The journals in Dir whose names start with Prefix and that no living
  // writer holds, each locked for the caller.
  static QList<std::shared_ptr<TJournalFile>> TakeOrphans(const QString& dir, const QString& prefix);

 private:
  int fd_ = -1;
  QString path_;
  QByteArray data_;
};
