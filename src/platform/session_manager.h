#pragma once
// The desktop's session manager asks its clients before the session ends;
// a client may refuse with a reason the desktop shows. Main thread.
#include <QDBusConnection>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TDBusSignalWatch;

// One source of such questions (the GNOME protocol below, the X session
// manager through Qt, a fake in tests).
class TSessionManagerClient {
 public:
  virtual ~TSessionManagerClient() = default;
  // True: the session may end; false refuses, with the reason in Reason.
  // Without a handler every end is allowed.
  using TQueryEnd = std::function<bool(QString& reason)>;
  TQueryEnd QueryEnd;

 protected:
  bool Ask(QString& reason) const { return !QueryEnd || QueryEnd(reason); }
};

// The client protocol of the GNOME session manager (org.gnome.SessionManager)
// on the session bus: registered at construction, unregistered with the
// object. QueryEndSession is answered with EndSessionResponse from QueryEnd;
// EndSession is allowed at once.
class TGnomeSessionClient : public TSessionManagerClient {
 public:
  // AppId: the desktop file's name without ".desktop".
  explicit TGnomeSessionClient(const QString& appId);
  ~TGnomeSessionClient() override;
  TGnomeSessionClient(const TGnomeSessionClient&) = delete;
  TGnomeSessionClient& operator=(const TGnomeSessionClient&) = delete;
  // False without a session bus or session manager.
  bool Registered() const { return !clientPath_.isEmpty(); }

 private:
  void Respond(bool ok, const QString& reason);

  QString connectionName_;
  QString clientPath_;
  std::vector<std::unique_ptr<TDBusSignalWatch>> watches_;
};
