#pragma once
// One guarded instance of the program per user. The first plain start holds an
// exclusive lock on "instance.lock" for its lifetime and listens on the local
// socket "instance.sock" beside it (both in a folder only this user can enter).
// A later plain start does not run: it hands its task file to the running
// instance, or asks it to show itself, and ends. Starts with the options of a
// batch run, an own INI, an end mode or an edit run beside it unguarded. The
// kernel drops the lock of a killed instance, and the next first instance
// replaces its stale socket, so nothing blocks a later start.
//
// Messages on the socket: "VKI1", a kind byte ('S' show, 'T' task), a byte
// with the task's view (1 main window, 0 edit), the length of the name as four
// bytes big-endian and the name's file-name bytes; the running instance
// answers once it has handled the message: the byte 1 when it took it, else
// the byte 0 and why, in UTF-8 up to the end of the connection. Main thread;
// the first instance receives while its event loop runs or RunHost::pump()
// is called.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;

// The folder of the lock and the socket: $XDG_RUNTIME_DIR/vaultkeep, else the
// temporary folder + "vaultkeep-" + the user id + "/run". Not created here.
QString InstanceDir();

// What a start does after the check.
enum class TInstanceRole {
  First,      // the guarded instance: runs and receives
  Unguarded,  // runs beside a running instance, receiving nothing
  RunSelf,    // a second start told to run its task itself
  End,        // handed over (or restarted elevated): ends with exit code 0
};

// Answers of the start dialog of a second start with a task file.
enum TStartAnswer { saStart, saEdit, saMainWindow, saCancel };

struct TInstanceCheck {
  TInstanceRole Role = TInstanceRole::First;
  uint8_t StartFlags = 0;    // TStartFlag bits; exactly sfRunSelf for RunSelf
  QStringList RebuiltArgs;   // the arguments without "elevate"
  QString Title;             // "Vaultkeep-Batch" for batch and end-mode starts, else "Vaultkeep"
  QString Error;             // not empty: why the instance could not be guarded (the start goes on)
  // For End: the exit code of the start, and when it is not 0 why the task
  // file did not reach the running instance.
  int EndCode = 0;
  QString EndError;
};

class TSingleInstance {
 public:
  // The start dialog: Caption and the task file with the extension ".buj".
  using TStartChooser = std::function<TStartAnswer(const QString& caption, const QString& taskName)>;
  // A forwarded task file; MainWindow: show it in the main window, else edit
  // it. Returns why it was not taken; empty when it was.
  using TForwardHandler = std::function<QString(bool mainWindow, const QString& name)>;
  // The task file a first start would take for a name of its command line.
  using TTaskResolver = std::function<QString(const QString& name)>;

  // Dir: where the lock and the socket are (created private when missing).
  explicit TSingleInstance(const QString& dir = InstanceDir());
  ~TSingleInstance();
  TSingleInstance(const TSingleInstance&) = delete;
  TSingleInstance& operator=(const TSingleInstance&) = delete;

  // Classifies Args and, for a plain start, takes the instance or hands over
  // to the running one. Caption: of the start dialog. Choose is only asked for
  // a second start with a backup task file. A second start hands over the
  // task file that Resolve gives for its name (the name itself without one);
  // a file that does not exist ends it with ecTaskNotFound.
  TInstanceCheck Check(const QStringList& args, const QString& caption, const TStartChooser& choose,
                       const TTaskResolver& resolve = {});

  // Handlers of the first instance. Without a forward handler a task file is
  // refused; a show request without a handler is answered and dropped.
  void SetForwardTaskHandler(TForwardHandler handler) { forward_ = std::move(handler); }
  void SetShowHandler(std::function<void()> handler) { show_ = std::move(handler); }

  // Lets go of the instance: the socket closes and the lock is released, so
  // that a program started now becomes the first instance.
  void Release();

  // Waits for the running instance's socket up to this long (ms).
  static constexpr int kConnectTimeoutMs = 5000;

 private:
  enum class TTake { Taken, Held, Failed };
  TTake TakeInstance(QString& error);
  // Empty when the running instance took the message, else why not.
  QString Send(char kind, bool mainWindow, const QString& name);
  void OnConnection();
  void OnReadable(QLocalSocket* socket);

  QString dir_;
  int lockFd_ = -1;
  std::unique_ptr<QLocalServer> server_;
  TForwardHandler forward_;
  std::function<void()> show_;
};

// The caption of the start dialog: the program's name, a blank and its version
// without the last field ("Vaultkeep 6.4.3" for 6.4.3.2).
QString ProductVersionCaption();
