// A program start for the two-process tests of the single instance:
//   vk_instance_probe DIR RECORD ARGS...
// prints its role ("first", "unguarded", "runself", "end") on a line of its
// own. A first instance then records what it receives in RECORD and runs
// until it is killed; with VK_PROBE_REFUSE set it refuses task files with that
// text. VK_PROBE_ANSWER names the start dialog's answer ("start", "edit",
// "main", "cancel"), which is recorded as "asked" too. Other starts end with
// their exit code and say why on standard error.
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cstdio>

#include "app/single_instance.h"
#include "platform/name_codec.h"

namespace {

void Record(const QString& file, const QString& line) {
  QFile f(file);
  if (!f.open(QIODevice::Append)) return;
  f.write(line.toUtf8() + '\n');
  f.flush();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 3) return 2;
  const QString dir = DecodeFileName(argv[1]);
  const QString record = DecodeFileName(argv[2]);
  QStringList args;
  for (int i = 3; i < argc; ++i) args << DecodeFileName(argv[i]);

  TSingleInstance instance(dir);
  instance.SetShowHandler([&] { Record(record, QStringLiteral("show")); });
  const QString refusal = qEnvironmentVariable("VK_PROBE_REFUSE");
  instance.SetForwardTaskHandler([&](bool mainWindow, const QString& name) {
    if (refusal.isEmpty()) Record(record, QStringLiteral("task %1 %2").arg(mainWindow ? 1 : 0).arg(name));
    return refusal;
  });
  const QString answer = qEnvironmentVariable("VK_PROBE_ANSWER");
  const TInstanceCheck check = instance.Check(args, QStringLiteral("Caption"), [&](const QString&, const QString& task) {
    Record(record, QStringLiteral("asked ") + task);
    if (answer == u"edit") return saEdit;
    if (answer == u"main") return saMainWindow;
    if (answer == u"cancel") return saCancel;
    return saStart;
  });
  const char* roles[] = {"first", "unguarded", "runself", "end"};
  std::printf("%s\n", roles[int(check.Role)]);
  std::fflush(stdout);
  if (!check.Error.isEmpty()) std::fprintf(stderr, "%s\n", check.Error.toUtf8().constData());
  if (!check.EndError.isEmpty()) std::fprintf(stderr, "%s\n", check.EndError.toUtf8().constData());
  return check.Role == TInstanceRole::First ? app.exec() : check.EndCode;
}
