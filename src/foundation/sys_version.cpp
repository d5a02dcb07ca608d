#include "foundation/sys_version.h"

#include <sys/utsname.h>

#include <atomic>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QMap>

#include "foundation/format.h"
#include "platform/desktop_portal.h"

namespace {

// os-release: KEY=value lines, values optionally quoted; in double quotes a
// backslash escapes the next character.
QMap<QByteArray, QString> ParseOsRelease(const QByteArray& text) {
  QMap<QByteArray, QString> values;
  for (QByteArray line : text.split('\n')) {
    line = line.trimmed();
    qsizetype eq = line.indexOf('=');
    if (line.isEmpty() || line.startsWith('#') || eq <= 0) continue;
    QByteArray key = line.left(eq).trimmed();
    QByteArray raw = line.mid(eq + 1).trimmed();
    QByteArray value;
    if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front()) {
      const bool dbl = raw.front() == '"';
      raw = raw.mid(1, raw.size() - 2);
      for (qsizetype i = 0; i < raw.size(); ++i) {
        if (dbl && raw[i] == '\\' && i + 1 < raw.size()) ++i;
        value += raw[i];
      }
    } else {
      value = raw;
    }
    values.insert(key, QString::fromUtf8(value));
  }
  return values;
}

QByteArray ReadOsRelease() {
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    QFile f(QString::fromLatin1(path));
    if (f.open(QIODevice::ReadOnly)) return f.readAll();
  }
  return {};
}

struct TEdition {
  uint32_t product;
  const char* text;
};

constexpr TEdition kEditions[] = {
    {1, "Ultimate Edition"},
    {28, "Ultimate Edition"},
    {2, "Home Basic"},
    {5, "Home Basic"},
    {3, "Home Premium"},
    {26, "Home Premium"},
    {4, "Enterprise"},
    {27, "Enterprise"},
    {6, "Business"},
    {16, "Business"},
    {7, "Server Standard Edition (full)"},
    {8, "Server Datacenter (full)"},
    {9, "Small Business Server"},
    {10, "Server Enterprise (full)"},
    {11, "Starter Edition"},
    {12, "Server Datacenter (core)"},
    {13, "Server Standard Edition (core)"},
    {14, "Server Enterprise (core)"},
    {15, "Server Enterprise for Itanium-based Systems"},
    {17, "Web Server Edition"},
    {18, "Cluster Server"},
    {19, "Home Server"},
    {20, "Storage Server Express"},
    {21, "Storage Server Standard"},
    {22, "Storage Server Workgroup"},
    {23, "Storage Server Enterprise"},
    {24, "Essential Server"},
    {25, "Small Business Server Premium"},
    {29, "Web Server Edition (core)"},
    {30, "Essential Business Management Server"},
    {31, "Essential Business Security Server"},
    {32, "Essential Business Messaging Server"},
    {33, "Server Foundation"},
    {34, "Home Premium Server"},
    {35, "Essential Server without Hyper-V"},
    {42, "Hyper-V Server"},
    {48, "Professional"},
    {49, "Professional"},
    {103, "Professional with Media Center"},
    {0xABCDABCD, "Unlicensed product"},
};

bool Is64BitMachine(const QString& machine) {
  return machine.contains(QLatin1String("64")) || machine == QLatin1String("s390x");
}

}  // namespace

void FillSysVersionInfo(TSysVersionInfo& info, const QByteArray& osRelease, const QString& sysName,
                        const QString& release, const QString& machine) {
  info = TSysVersionInfo();
  QMap<QByteArray, QString> os = ParseOsRelease(osRelease);
  info.SystemName = os.value("NAME");
  if (info.SystemName.isEmpty()) info.SystemName = sysName.isEmpty() ? QStringLiteral("Linux") : sysName;
  info.SubVersion = os.value("VERSION_ID");
  if (info.SubVersion.isEmpty()) info.SubVersion = os.value("BUILD_ID");
  info.KernelRelease = release;
  // "6.1.0-18-amd64": up to three dotted numbers before anything else.
  int* numbers[] = {&info.MajorVersion, &info.MinorVersion, &info.Build};
  qsizetype i = 0;
  for (int* n : numbers) {
    qsizetype start = i;
    while (i < release.size() && release[i].isDigit()) *n = *n * 10 + release[i++].digitValue();
    if (i == start || i >= release.size() || release[i] != u'.') break;
    ++i;
  }
  info.IsX64 = machine == QLatin1String("x86_64");
  info.Is64Bit = Is64BitMachine(machine);
}

bool GetSysVersionInfo(TSysVersionInfo& info) {
  utsname u{};
  if (uname(&u) != 0) {
    info = TSysVersionInfo();
    return false;
  }
  FillSysVersionInfo(info, ReadOsRelease(), QString::fromUtf8(u.sysname), QString::fromUtf8(u.release),
                     QString::fromUtf8(u.machine));
  return true;
}

QString GetEditionName(uint32_t productType) {
  for (const auto& e : kEditions)
    if (e.product == productType) return u' ' + QString::fromLatin1(e.text);
  return {};
}

QString FormatSysVersion(const TSysVersionInfo& info) {
  const QString edition = GetEditionName(info.ProductType);
  const QString bits = info.Is64Bit ? QStringLiteral("64-bit Edition") : QStringLiteral("32-bit Edition");
  if (!info.SubVersion.isEmpty())
    return TryFormat(QStringLiteral("%s%s (Version %s, Kernel %s, %s)"),
                     {info.SystemName, edition, info.SubVersion, info.KernelRelease, bits});
  return TryFormat(QStringLiteral("%s%s (Kernel %s, %s)"), {info.SystemName, edition, info.KernelRelease, bits});
}

QString SysVersionString() {
  TSysVersionInfo info;
  return GetSysVersionInfo(info) ? FormatSysVersion(info) : QString();
}

bool ScreenReaderActive() {
  // A private connection, made afresh: the session may have changed since the last call.
  static std::atomic<int> serial{0};
  const QString name = QStringLiteral("vk-a11y-%1").arg(serial++);
  const QString address = SessionBusAddress();
  if (address.isEmpty()) return false;
  bool active = false;
  {
    QDBusConnection bus = QDBusConnection::connectToBus(address, name);
    if (bus.isConnected()) {
      QDBusMessage call = QDBusMessage::createMethodCall(
          QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
          QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
      call << QStringLiteral("org.a11y.Status") << QStringLiteral("ScreenReaderEnabled");
      // A screen reader that runs has started the accessibility bus: do not start it for asking.
      call.setAutoStartService(false);
      QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
      if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        active = qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toBool();
    }
  }
  QDBusConnection::disconnectFromBus(name);
  return active;
}
