/*
 * Checks the text and numbers that describe the running system, and the query for an active screen
 * reader. The first tests feed os-release contents and kernel names into FillSysVersionInfo and
 * compare the formatted result; another asks the real machine. The screen reader tests start a
 * D-Bus daemon of their own, point DBUS_SESSION_BUS_ADDRESS at it and then ask. The variable must
 * be set before each query, and a bus object has to outlive the queries made on it.
 */
#include "foundation/sys_version.h"

#include <signal.h>
#include <sys/utsname.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/child_process.h"
#include "platform/posix_file.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

// The name and version come from os-release, with BUILD_ID used when there is no VERSION_ID and
// the version left out when neither exists. The three numbers come from the kernel release
// instead: 6.9.7-arch1-1 gives 6, 9 and 7, and a missing third number, as in 5.15, gives 0.
TEST(SysVersion, FromOsReleaseAndKernel) {
  struct Row {
    const char* name;
    QByteArray osRelease;
    const char* release;
    const char* machine;
    const char* text;
    int major, minor, build;
  };
  const Row rows[] = {
      {"debian 12",
       "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"
       "VERSION=\"12 (bookworm)\"\nID=debian\n",
       "6.1.0-18-amd64", "x86_64", "Debian GNU/Linux (Version 12, Kernel 6.1.0-18-amd64, 64-bit Edition)", 6, 1, 0},
      {"rolling release on arm64", "# comment\n\nNAME='Arch Linux'\nBUILD_ID=rolling\n", "6.9.7-arch1-1", "aarch64",
       "Arch Linux (Version rolling, Kernel 6.9.7-arch1-1, 64-bit Edition)", 6, 9, 7},
      {"escaped quote, no version", "NAME=\"My \\\"Own\\\" OS\"\n", "5.15", "i686",
       "My \"Own\" OS (Kernel 5.15, 32-bit Edition)", 5, 15, 0},
      {"no os-release", "", "4.19.0", "s390x", "Linux (Kernel 4.19.0, 64-bit Edition)", 4, 19, 0},
  };
  for (const auto& r : rows) {
    TSysVersionInfo info;
    FillSysVersionInfo(info, r.osRelease, QStringLiteral("Linux"), QLatin1String(r.release),
                       QLatin1String(r.machine));
    EXPECT_EQ(FormatSysVersion(info), QString::fromUtf8(r.text)) << r.name;
    EXPECT_EQ(info.MajorVersion, r.major) << r.name;
    EXPECT_EQ(info.MinorVersion, r.minor) << r.name;
    EXPECT_EQ(info.Build, r.build) << r.name;
    // IsX64 means x86_64 alone. The aarch64 and s390x rows are called 64-bit in the text and still
    // expect false here.
    EXPECT_EQ(info.IsX64, QLatin1String(r.machine) == QLatin1String("x86_64")) << r.name;
    EXPECT_EQ(info.ProductType, 0u);
  }
}

// Names carry a leading blank so they can be appended directly to the system name. A code without
// a name gives an empty string, which leaves the text unchanged.
TEST(SysVersion, EditionNames) {
  EXPECT_EQ(GetEditionName(48), QStringLiteral(" Professional"));
  EXPECT_EQ(GetEditionName(28), QStringLiteral(" Ultimate Edition"));
  EXPECT_EQ(GetEditionName(0xABCDABCD), QStringLiteral(" Unlicensed product"));
  EXPECT_EQ(GetEditionName(0), QString());
  EXPECT_EQ(GetEditionName(36), QString());
  TSysVersionInfo info;
  FillSysVersionInfo(info, "NAME=X\nVERSION_ID=1\n", QStringLiteral("Linux"), QStringLiteral("6.1"),
                     QStringLiteral("x86_64"));
  // Filling leaves ProductType at 0, so the edition has to be set afterwards to appear in the
  // text.
  info.ProductType = 48;
  EXPECT_EQ(FormatSysVersion(info), QStringLiteral("X Professional (Version 1, Kernel 6.1, 64-bit Edition)"));
}

TEST(SysVersion, ThisSystem) {
  utsname u{};
  ASSERT_EQ(uname(&u), 0);
  QString text = SysVersionString();
  EXPECT_TRUE(text.contains(QStringLiteral("Kernel ") + QString::fromUtf8(u.release))) << text.toStdString();
  QByteArray os = ReadWholeFile(QStringLiteral("/etc/os-release"));
  // The exact beginning is known only for this distribution; elsewhere the kernel check above has
  // to do.
  if (os.contains("ID=debian") && os.contains("VERSION_ID=\"12\"")) {
    EXPECT_TRUE(text.startsWith(QStringLiteral("Debian GNU/Linux (Version 12, Kernel "))) << text.toStdString();
  }
}

namespace {

// A private session bus, and on it (when asked) a stand-in for the AT-SPI
// bus launcher that answers the screen-reader property.
class TA11yBus {
 public:
  // The system's own AT-SPI launcher must never be activated. Activatable:
  // the bus knows a launcher that only leaves the file "activated" behind.
  explicit TA11yBus(bool activatable = false) {
    QString services;
    if (activatable) {
      dir_.write(QStringLiteral("services/org.a11y.Bus.service"),
                 QStringLiteral("[D-BUS Service]\nName=org.a11y.Bus\nExec=/usr/bin/touch %1\n")
                     .arg(dir_.file(QStringLiteral("activated")))
                     .toUtf8());
      services = QStringLiteral("<servicedir>%1</servicedir>").arg(dir_.file(QStringLiteral("services")));
    }
    // Only the directory inserted for %1 can offer services to this bus. When services is empty,
    // there is nothing it could activate.
    QString config = dir_.write(QStringLiteral("bus.conf"), QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  %1
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)").arg(services).toUtf8());
    QByteArray out;
    // With --fork the command returns once the daemon is running in the background, after printing
    // its address and then its process id on separate lines.
    int rc = RunShell(QStringLiteral("dbus-daemon --config-file='%1' --fork --print-address=1 --print-pid=1").arg(config),
                      &out);
    EXPECT_EQ(rc, 0) << "dbus-daemon is needed (package dbus)";
    QList<QByteArray> lines = out.trimmed().split('\n');
    // If the start failed, the address stays empty and pid_ stays 0. Tests can check the address,
    // and the destructor then sends no signal.
    if (rc == 0 && lines.size() >= 2) {
      address_ = lines[0].trimmed();
      pid_ = lines[1].trimmed().toInt();
    }
  }
  ~TA11yBus() {
    if (service_.IsValid()) ::kill(service_.Pid(), SIGKILL);
    // The daemon detached itself, so it is stopped through the printed id. The test for a positive
    // id matters because kill with 0 would signal the test's own process group.
    if (pid_ > 0) ::kill(pid_, SIGTERM);
  }
  const QByteArray& address() const { return address_; }
  bool Activated() const { return PathExists(dir_.file(QStringLiteral("activated"))); }

  // Starts the stand-in answering Enabled; false when it did not come up.
  bool Serve(bool enabled) {
    // The script takes the bus address, the answer as 1 or 0, and the path of a ready file. It
    // writes that file only after owning the bus name and exporting the object, so a client that
    // waits for the file finds both in place.
    QString script = dir_.write(QStringLiteral("a11y.py"), R"(import sys, dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(sys.argv[1])
class Status(dbus.service.Object):
    @dbus.service.method('org.freedesktop.DBus.Properties', in_signature='ss', out_signature='v')
    def Get(self, iface, prop):
        if iface == 'org.a11y.Status' and prop == 'ScreenReaderEnabled':
            return dbus.Boolean(sys.argv[2] == '1')
        raise dbus.exceptions.DBusException('unknown', name='org.freedesktop.DBus.Error.UnknownProperty')
name = dbus.service.BusName('org.a11y.Bus', bus)
Status(bus, '/org/a11y/bus')
open(sys.argv[3], 'w').write('ready')
GLib.MainLoop().run()
)");
    QString ready = dir_.file(QStringLiteral("ready"));
    TSpawnSpec spec;
    spec.stdoutFd = spec.stderrFd = kStdNull;
    spec.argv = {QStringLiteral("/usr/bin/python3"), script, QString::fromLatin1(address_),
                 QString::fromLatin1(enabled ? "1" : "0"), ready};
    if (SpawnChild(spec, service_) != 0) return false;
    // Waits up to 500 times 10 ms, about 5 seconds. On a timeout the process stays in service_,
    // and the destructor still kills it.
    for (int i = 0; i < 500; ++i) {
      if (!ReadWholeFile(ready).isEmpty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  TTempDir dir_;
  QByteArray address_;
  int pid_ = 0;
  TChildProcess service_;
};

}  // namespace

TEST(ScreenReaderActive, AskedOnTheSessionBus) {
  TEnvGuard env;
  env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vk-bus");
  EXPECT_FALSE(ScreenReaderActive()) << "no bus";

  {
    // The block ends this bus before the next one starts. Asking before and after Serve on the
    // same bus shows that the answer comes from the service and not from the bus itself.
    TA11yBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    env.set("DBUS_SESSION_BUS_ADDRESS", bus.address());
    EXPECT_FALSE(ScreenReaderActive()) << "a bus without AT-SPI";
    ASSERT_TRUE(bus.Serve(true)) << "/usr/bin/python3 with python3-dbus and python3-gi is needed";
    EXPECT_TRUE(ScreenReaderActive());
  }
  {
    TA11yBus bus;
    env.set("DBUS_SESSION_BUS_ADDRESS", bus.address());
    // Here the service is present and answers false, which differs from the earlier case where
    // nobody owns the name.
    ASSERT_TRUE(bus.Serve(false));
    EXPECT_FALSE(ScreenReaderActive());
  }
  {
    // Asking never starts the accessibility bus: a running screen reader has started it.
    TA11yBus bus(true);
    env.set("DBUS_SESSION_BUS_ADDRESS", bus.address());
    EXPECT_FALSE(ScreenReaderActive());
    // A false answer alone would not show whether the launcher ran, so the file it leaves behind
    // is checked too.
    EXPECT_FALSE(bus.Activated());
  }
}
