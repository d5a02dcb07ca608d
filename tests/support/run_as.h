#pragma once
// Runs test code in a child process with dropped privileges (user nobody, group
// nogroup, no supplementary groups), so permission failures show even when the
// tests run as root.
#include <QByteArray>
#include <QProcess>
#include <QString>

#include <functional>

class TTempDir;

// Forks, drops to nobody and runs Body; returns its result (0..255), or -1 when the
// child could not drop privileges or died. The child leaves with _exit: no static
// destructors of the parent's objects run twice.
int RunAsNobody(const std::function<int()>& body);
// Forks and runs Body with the same privileges; the same result rules.
int RunInChild(const std::function<int()>& body);

// Makes Home a place where root's runs meet a second user: the folder
// itself 0711, a source src/a.txt, a folder mine of root's and a folder pub
// that nobody owns.
void MakeSharedHome(TTempDir& home);

// The second user racing a run: exchanges Folder/dN with Folder/lN (a folder
// of hers and a link), every pair N below Pairs over and over, as nobody,
// until Stop. Folder's parent must be writable by root (the stop file).
class TFolderSwapper {
 public:
  TFolderSwapper(const QString& folder, int pairs);
  ~TFolderSwapper();
  TFolderSwapper(const TFolderSwapper&) = delete;
  TFolderSwapper& operator=(const TFolderSwapper&) = delete;
  // Whether it swaps (it has been through every pair once).
  bool Swapping();
  // Stops it; what it wrote to its error output.
  QByteArray Stop();

 private:
  QProcess process_;
  QString stop_;
};
