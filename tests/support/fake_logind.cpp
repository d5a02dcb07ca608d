#include "support/fake_logind.h"

#include <unistd.h>

#include "platform/logind.h"
#include "support/core_app.h"

TFakeLogind::TFakeLogind() {
  EnsureCoreApplication();
  state_.write("log", "");
  ok_ = !bus_.Address().isEmpty() &&
        bus_.StartPythonService(QStringLiteral(VK_SOURCE_DIR "/tests/support/fake_logind.py"),
                                {bus_.Address(), state_.path()}, state_.file("ready"));
  if (ok_) SetLogindBusAddress(bus_.Address());
}

TFakeLogind::~TFakeLogind() { SetLogindBusAddress({}); }

void TFakeLogind::SetSessions(const QByteArray& json) { state_.write("sessions.json", json); }

void TFakeLogind::FailOn(const QByteArray& methods) { state_.write("fail", methods); }

bool TFakeLogind::SendPrepareForSleep(bool start) {
  return CallLogind(QLatin1String(kLogindPath), QStringLiteral("org.vaultkeep.Test"), QStringLiteral("SendPrepareForSleep"),
                    {start});
}

QString TFakeLogind::Log() const { return QString::fromUtf8(ReadWholeFile(state_.file("log"))); }

bool TFakeLogind::WaitForLog(const QString& text, int ms) const {
  for (int waited = 0; waited <= ms; waited += 20) {
    if (Log().contains(text)) return true;
    usleep(20000);
  }
  return false;
}
