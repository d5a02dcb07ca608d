/*
 * Decides by an exclusive file lock whether this process is the first instance, and passes
 * messages between a later start and the holder of the lock. Check classifies the arguments, lets
 * TakeInstance try the lock and, when it is held, uses Send to reach the other process, where
 * OnConnection and OnReadable answer. Send and OnReadable are the two ends of one message format,
 * so a change of the header has to be made in both. The lock alone decides who is first; the
 * socket only carries messages.
 */
#include "app/single_instance.h"

#include <unistd.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QThread>
#include <QtEndian>
#include <algorithm>

#include "app/command_line.h"
#include "engine/core/win_execute.h"
#include "foundation/string_utils.h"
#include "run/run_result.h"
#include "run/task_run_lock.h"
#include "foundation/system_info.h"
#include "foundation/translation.h"
#include "platform/append_file.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "platform/private_folders.h"
#include "platform/win_errors.h"
#include "program/program_texts.h"
#include "run/run_result.h"
#include "task/task_kinds.h"

namespace {

constexpr char kMagic[] = "VKI1";
// The magic, the kind at offset 4, the view at 5 and the name's length from 6 to 9: ten bytes in
// all.
constexpr int kHeaderSize = 4 + 1 + 1 + 4;
// Longer than any path the kernel takes.
constexpr quint32 kMaxNameBytes = 64 * 1024;
// How long a second start waits for the running instance to handle its message.
constexpr int kAnswerTimeoutMs = 10000;
// The most of a refusal's reason that a second start reads.
constexpr qsizetype kMaxReasonBytes = 4096;

QString JoinPath(const QString& dir, const char* name) {
  return dir.endsWith(u'/') ? dir + QLatin1String(name) : dir + u'/' + QLatin1String(name);
}

// The name with its extension replaced by Ext.
QString WithExtension(const QString& name, const QString& ext) {
  const qsizetype slash = name.lastIndexOf(u'/');
  const qsizetype dot = name.lastIndexOf(u'.');
  // The dot must lie behind the first character of the file name: with "buj", /a/x.old becomes
  // /a/x.buj, while /a/.job and /a.b/job keep their names and get the extension appended.
  const QString base = dot > slash + 1 ? name.left(dot) : name;
  return base + u'.' + ext;
}

// The arguments as one command line for a restart: each after a blank, in
// double quotes (inner ones doubled) when it holds a blank or a quote.
QString CommandLineText(const QStringList& args) {
  QString line;
  for (const QString& arg : args) {
    line += u' ';
    // An empty argument is quoted too, or it would vanish from the line.
    line += arg.contains(u' ') || arg.contains(u'"') || arg.isEmpty() ? AnsiQuotedStr(arg, u'"') : arg;
  }
  return line;
}

}  // namespace

QString InstanceDir() { return ProgramRuntimeDir(); }

QString ProductVersionCaption() {
  QString version = ProgramVersion4();
  const qsizetype dot = version.lastIndexOf(u'.');
  if (dot >= 0) version.truncate(dot);
  return ProgramDisplayName() + u' ' + version;
}

TSingleInstance::TSingleInstance(const QString& dir) : dir_(dir) {}

TSingleInstance::~TSingleInstance() { Release(); }

void TSingleInstance::Release() {
  // The socket goes before the lock: closing the server removes the socket file, which after the
  // lock's release could already be that of the next instance.
  if (server_) server_->close();
  server_.reset();
  if (lockFd_ >= 0) ::close(lockFd_);
  lockFd_ = -1;
}

TSingleInstance::TTake TSingleInstance::TakeInstance(QString& error) {
  if (!ForceDirectories(dir_, 0700) || EnsurePrivateDir(dir_) != 0) {
    error = Tr("The folder \"%1\" cannot be used for the program's instance lock.").arg(dir_);
    return TTake::Failed;
  }
  int fd = -1;
  const int code = OpenAppendLocked(JoinPath(dir_, "instance.lock"), 0600, fd);
  if (code == ERROR_SHARING_VIOLATION) return TTake::Held;
  if (code != 0) {
    error = Tr("The instance lock in \"%1\" cannot be opened (error %2).").arg(dir_).arg(code);
    return TTake::Failed;
  }
  lockFd_ = fd;
  // We hold the lock: a socket left there belongs to an instance that died.
  const QString socketPath = JoinPath(dir_, "instance.sock");
  QLocalServer::removeServer(socketPath);
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  // The lock is kept when listening fails: this start is still the first instance, with error set,
  // but later starts get no answer from it.
  if (!server_->listen(socketPath)) {
    error = Tr("The program cannot listen on \"%1\": %2").arg(socketPath, server_->errorString());
    server_.reset();
    return TTake::Taken;
  }
  QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] { OnConnection(); });
  return TTake::Taken;
}

void TSingleInstance::OnConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] { OnReadable(socket); });
    // Bytes that came before the connect above may raise no further readyRead, so they are handled
    // here.
    if (socket->bytesAvailable() > 0) OnReadable(socket);
  }
}

void TSingleInstance::OnReadable(QLocalSocket* socket) {
  if (socket->bytesAvailable() < kHeaderSize) return;
  // Peeked, not read: when the name is still incomplete, the next readyRead has to find the header
  // at the front again.
  const QByteArray header = socket->peek(kHeaderSize);
  const char kind = header[4];
  const quint32 length = qFromBigEndian<quint32>(header.constData() + 6);
  // The length is checked before the wait for the name, so an oversized message is dropped instead
  // of being collected.
  if (!header.startsWith(kMagic) || (kind != 'S' && kind != 'T') || length > kMaxNameBytes) {
    socket->abort();
    return;
  }
  if (socket->bytesAvailable() < kHeaderSize + qint64(length)) return;
  socket->read(kHeaderSize);
  const QString name = DecodeFileName(socket->read(length));
  const bool mainWindow = header[5] != 0;
  // One message per connection; the handlers may pump events.
  QObject::disconnect(socket, &QLocalSocket::readyRead, socket, nullptr);
  QByteArray answer(1, '\1');
  if (kind == 'S') {
    if (show_) show_();
  } else {
    const QString refusal = forward_ ? forward_(mainWindow, name) : Tr("the running instance opens no task files");
    if (!refusal.isEmpty()) answer = QByteArray(1, '\0') + refusal.toUtf8();
  }
  socket->write(answer);
  socket->flush();
  // Closing marks the end of the reason, which has no length of its own; Send reads up to there.
  socket->disconnectFromServer();
}

QString TSingleInstance::Send(char kind, bool mainWindow, const QString& name) {
  const QByteArray bytes = EncodeFileName(name);
  if (quint32(bytes.size()) > kMaxNameBytes) return Tr("the name is too long");
  QByteArray message(kMagic, 4);
  message.append(kind).append(char(mainWindow ? 1 : 0));
  char length[4];
  qToBigEndian<quint32>(quint32(bytes.size()), length);
  message.append(length, 4).append(bytes);

  // The running instance may still be setting up its socket.
  const QString socketPath = JoinPath(dir_, "instance.sock");
  const QString silent = Tr("the running instance does not answer");
  QDeadlineTimer deadline(kConnectTimeoutMs);
  QLocalSocket socket;
  for (;;) {
    socket.connectToServer(socketPath);
    // A missing socket makes the connect fail at once, hence the pause and the retries until the
    // deadline; each try gets at least 1 ms.
    if (socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime())))) break;
    if (deadline.hasExpired()) return silent;
    QThread::msleep(50);
  }
  socket.write(message);
  if (!socket.waitForBytesWritten(kAnswerTimeoutMs)) return silent;
  // The timeout applies to each wait anew; a connection that closes without an answer counts as
  // silence too.
  while (socket.bytesAvailable() < 1)
    if (!socket.waitForReadyRead(kAnswerTimeoutMs)) return silent;
  char taken = 0;
  socket.getChar(&taken);
  if (taken == 1) return QString();
  // The reason follows up to the end of the connection.
  QByteArray reason = socket.readAll();
  while (reason.size() < kMaxReasonBytes && socket.waitForReadyRead(kAnswerTimeoutMs)) reason += socket.readAll();
  reason.truncate(kMaxReasonBytes);
  return reason.isEmpty() ? Tr("the running instance refused it") : QString::fromUtf8(reason);
}

TInstanceCheck TSingleInstance::Check(const QStringList& args, const QString& caption, const TStartChooser& choose,
                                      const TTaskResolver& resolve) {
  TInstanceCheck result;
  result.StartFlags = ScanCommandLine(args, result.RebuiltArgs);
  // A reference: setting flags further down changes the StartFlags that the caller gets.
  uint8_t& flags = result.StartFlags;
  // When RunAsAdmin returns false, the start goes on with the rights it has.
  if ((flags & sfElevate) && RunAsAdmin(GetProgramFilePath(), CommandLineText(result.RebuiltArgs))) {
    result.Role = TInstanceRole::End;
    return result;
  }
  result.Title = flags & (sfBatch | sfEndMode) ? QStringLiteral("Vaultkeep-Batch") : QStringLiteral("Vaultkeep");
  if (flags & (sfBatch | sfEdit | sfEndMode | sfOtherIni)) {
    result.Role = TInstanceRole::Unguarded;
    return result;
  }
  switch (TakeInstance(result.Error)) {
    case TTake::Taken: result.Role = TInstanceRole::First; return result;
    // Without a usable lock the start runs unguarded rather than not at all.
    case TTake::Failed: result.Role = TInstanceRole::Unguarded; return result;
    case TTake::Held: break;
  }

  // A second start.
  result.Role = TInstanceRole::End;
  const QString given = FirstTaskParam(args);
  // Resolved here: the running instance has folders of its own.
  const QString name = given.isEmpty() || !resolve ? given : resolve(given);
  if (!given.isEmpty() && !FileExists(name)) {
    // A start without flags still asks the running instance to show itself, though this one ends
    // with an error.
    if (flags == 0) Send('S', false, QString());
    result.EndCode = ecTaskNotFound;
    result.EndError = Tr("The task file \"%1\" was not handed over: %2").arg(name.isEmpty() ? given : name, Tr("not found!"));
    return result;
  }
  if (!name.isEmpty()) {
    TTaskKind kind;
    TStartAnswer answer = saEdit;
    // A file of a tool kind skips the dialog and keeps saEdit; without a chooser a backup task
    // gets saStart and runs in this process.
    if (!ToolKindOfFile(name, kind) && !(flags & sfEdit))
      answer = choose ? choose(caption, WithExtension(name, QLatin1String(TaskKindInfo(tkBackup).Extension))) : saStart;
    if (answer == saEdit || answer == saMainWindow) {
      const QString refusal = Send('T', answer == saMainWindow, name);
      if (!refusal.isEmpty()) {
        result.EndCode = ecErrors;
        result.EndError = Tr("The task file \"%1\" was not handed over: %2").arg(name, refusal);
        return result;
      }
    } else if (answer == saCancel) {
      return result;
    } else {
      flags = sfRunSelf;
      result.Role = TInstanceRole::RunSelf;
      return result;
    }
  }
  // Reached without a task file and also after a successful hand-over, so a start without flags
  // asks the running instance to show itself in both cases. The result is ignored: silence does
  // not change the exit code.
  if (flags == 0) Send('S', false, QString());
  return result;
}
