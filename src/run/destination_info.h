#pragma once
// Making a destination reachable for the restore, verify and clean-up tools,
// the destination line of the main window and the editor, and the background
// query of a network destination's free space.
#include <QString>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <functional>

class Prompter;
struct TVkLogSettings;

// Destination states of GetDestinationInfo.
enum : int { dsLocal = 0, dsServer = 1, dsNotAvailable = 2 };

// A label path is resolved (asking Prompts for the medium), a share is
// connected with UserName and Password (asking Prompts for a missing password,
// then remembering it) and Path becomes the folder where it is mounted; a
// removable medium must have a readable label. Prompts nullptr: a quiet run,
// nothing is asked. False when the destination cannot be reached or the user
// cancelled.
bool ConnectDestination(const QString& title, const QString& userName, const QString& password, Prompter* prompts,
                        QString& path);
bool ConnectDestinationPath(const QString& title, QString& path, Prompter* prompts);

// "Backup destination on local drive (<free> free of <total>)", with the
// resolved path for a label path; "Backup destination on server" (its sizes
// come from TNetGetVolThread); or "Backup destination not available". Sizes
// as Prefs says.
QString GetDestinationInfo(const QString& path, const TVkLogSettings& prefs, int& state);
QString DestinationInfoText(const QString& path, const TVkLogSettings& prefs);

// A removable medium, or a mount point whose volume is not mounted (USB disks count as removable).
bool IsRemovableOrNoRoot(const QString& path);
// AES key mode for an automatic choice: 0 without password, 3 (AES-256) for
// more than 15 characters, else 1 (AES-128).
int KeyModeOfPassword(const QString& pwd);

// Reads the free and total bytes of a network destination in a thread of its
// own, 200 ms after it starts, so the window does not wait for a slow server.
// OnTerminate runs on the thread that created the object (its event loop)
// after the query, unless the object is gone by then. Destroying the object
// waits for the query.
class TNetGetVolThread : public QThread {
 public:
  TNetGetVolThread(const QString& netPath, std::function<void(TNetGetVolThread&)> onTerminate);
  ~TNetGetVolThread() override;

  // Read after OnTerminate (or after wait()).
  std::atomic<int64_t> nFree{0};
  std::atomic<int64_t> nTotal{0};
  const QString fPath;
  std::atomic<bool> fSuccess{false};

 protected:
  void run() override;
};
