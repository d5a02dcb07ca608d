#pragma once
// Network shares. A share that is already mounted (cifs, nfs, sshfs ...) is a
// plain path. A "//server/share/..." or "smb://server/share/..." path is
// connected through GVfs ("gio mount", the password answered on standard
// input) and reached through its GVfs folder (ResolveNetworkPath). Only the
// connection made here with an account is disconnected again.
// One connection at a time, as a backup run uses it; the state is locked.
#include <QString>
#include <functional>

struct TUserAccount {
  QString Username;  // "user" or "DOMAIN\user"
  QString Password;  // plain text in memory only
};

// LocalName: the mount point of a mounted share; RemoteName: "//server/share"
// for a share path, or the mount source of a mounted one.
struct TNetResource {
  QString LocalName;
  QString RemoteName;
};

// Asks the user for an account to reach RemoteName (Account holds the name
// known so far); false = cancelled.
using TNetworkLogonPrompt = std::function<bool(const QString& remoteName, TUserAccount& account)>;

// Waits Ms milliseconds before the next attempt; a run passes its host's sleep
// so that tests wait on a fake clock.
using TNetworkRetryPause = std::function<void(int ms)>;
// The wait between attempts while the network is busy.
inline constexpr int kNetworkRetryDelayMs = 1000;

// Makes the share of Path reachable; Windows code (0 success, 53 bad path,
// 64 network busy after three attempts, 1223 cancelled, 1326 logon failure,
// 5 write test failed, 50 no GVfs). See GetNetworkErrorText for the details.
// A share that refuses the account asks Logon again and again, unless Logon
// is empty (nobody to ask). The attempts of a busy network are kNetworkRetryDelayMs
// apart, waited through Pause (empty: a plain sleep).
int ConnectNetworkPath(const QString& path, const QString& userName, const TUserAccount& account, bool readOnly,
                       const TNetworkLogonPrompt& logon, const TNetworkRetryPause& pause = {});
// 0 for a path on a mounted network file system, else 2250 (not connected);
// Resource receives the names.
int PrepareNetResource(const QString& path, TNetResource& resource);
// Connects without credentials: a share path through GVfs, a path below an
// unmounted fstab entry with "mount". Windows code.
int AddNetworkConnection(const QString& path);
bool ReconnectNetworkPath(const QString& path);
bool PathAvailable(const QString& path);
bool IsPathAccessible(const QString& path);
// Creates the folder when missing, makes a private temporary file there (no
// name of the folder's is taken or touched) and removes the folders it
// created. False with the last Windows error of what failed.
bool CheckWriteAccess(const QString& dir);

QString GetConnectedRemoteName();
bool GetConnectedUser(QString& userName);
void SetUserAccount(const QString& userName, const QString& password, TUserAccount& account);
void RememberUserAccount(const QString& userName, const QString& password);
// Unmounts the latest share this program mounted with an account and hands out
// its names; -1 when none is left, handing out the last connection's names.
// Several shares (a source and the destination) stay connected side by side
// until each is ended.
int DisconnectNetworkPath(QString& remoteName, QString& userName);
// Ends every share this program mounted. Call at program end.
void CloseNetworkConnection();

// The local path of a share path through its GVfs mount; a plain path as it
// is; empty when the share is not mounted or the name names no share (never a
// local stand-in).
QString ResolveNetworkPath(const QString& path);
// Local receives Name with a share name resolved as above; false when Name is
// a share name that resolves to nothing (the caller's 53).
bool ResolveLocalName(const QString& name, QString& local);
// The message of the last failed connection attempt, for the log.
QString GetNetworkErrorText();

