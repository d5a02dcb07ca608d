#pragma once
// Hands the D-Bus signals of one kind to a function: Member of Interface on
// Path from Service, on the connection's thread (the main thread). Watching
// ends with the object.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <functional>

class TDBusSignalWatch : public QObject {
  Q_OBJECT

 public:
  using THandler = std::function<void(const QDBusMessage&)>;
  TDBusSignalWatch(const QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
                   const QString& member, THandler handler);
  ~TDBusSignalWatch() override;
  TDBusSignalWatch(const TDBusSignalWatch&) = delete;
  TDBusSignalWatch& operator=(const TDBusSignalWatch&) = delete;
  // False when the bus refused the match.
  bool Watching() const { return watching_; }

 public Q_SLOTS:
  void Received(const QDBusMessage& message);

 private:
  QDBusConnection bus_;
  QString service_, path_, interface_, member_;
  THandler handler_;
  bool watching_ = false;
};
