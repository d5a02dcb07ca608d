#pragma once
// Calls on systemd-logind (org.freedesktop.login1) over D-Bus. The system bus
// unless SetLogindBusAddress chose another (tests run a private bus). Blocking
// calls; any thread. Failures leave a readable text in LastLogindError().
#include <QDBusMessage>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>

class TDBusSignalWatch;

inline constexpr char kLogindService[] = "org.freedesktop.login1";
inline constexpr char kLogindPath[] = "/org/freedesktop/login1";
inline constexpr char kLogindManager[] = "org.freedesktop.login1.Manager";
inline constexpr char kLogindSession[] = "org.freedesktop.login1.Session";

// Empty = the system bus. Call before the first use.
void SetLogindBusAddress(const QString& address);

// Calls Method of Interface on ObjectPath; false when the bus, the service or
// the call fails. Reply receives the answer.
bool CallLogind(const QString& objectPath, const QString& interface, const QString& method, const QVariantList& args,
                QDBusMessage* reply = nullptr);
// A call on the manager object.
bool CallLogindManager(const QString& method, const QVariantList& args, QDBusMessage* reply = nullptr);
// All properties of Interface of a logind object.
bool GetLogindProperties(const QString& objectPath, const QString& interface, QVariantMap& properties);

// Logind's PrepareForSleep: Handler(true) before the system sleeps,
// Handler(false) once it woke up. Main thread; watching ends with the
// returned object; nullptr without a bus.
std::unique_ptr<TDBusSignalWatch> WatchPrepareForSleep(std::function<void(bool sleeping)> handler);

// The text of the calling thread's last failure.
QString LastLogindError();
