#include "support/fake_gio.h"

#include <sys/stat.h>

#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

// Behaves like "gio mount/info" of GVfs: asks User, Domain and Password when
// $FAKE_GIO_DIR/password exists, asks for the password again when it was
// wrong, fails with the text of $FAKE_GIO_DIR/fail, and logs every call.
const char kFakeGio[] = R"SH(#!/bin/sh
d="$FAKE_GIO_DIR"
echo "ARGS $*" >> "$d/log"
key() { printf '%s' "$1" | tr -c 'A-Za-z0-9' '_'; }
case "$1" in
info)
  if [ -e "$d/mounted_$(key "$2")" ]; then echo "uri: $2"; echo "local path: $d/share"; exit 0; fi
  echo "gio: $2: The specified location is not mounted" >&2; exit 1;;
mount)
  if [ "$2" = "-u" ]; then
    if [ -e "$d/mounted_$(key "$3")" ]; then rm "$d/mounted_$(key "$3")"; exit 0; fi
    echo "gio: $3: The specified location is not mounted" >&2; exit 2
  fi
  if [ -f "$d/fail" ]; then echo "gio: $2: $(cat "$d/fail")" >&2; exit 2; fi
  if [ -e "$d/mounted_$(key "$2")" ]; then echo "gio: $2: Location is already mounted" >&2; exit 2; fi
  if [ -f "$d/password" ]; then
    echo "Authentication Required"
    echo "Enter user and password for share “share” on “server”:"
    printf 'User [root]: '; read -r u || exit 2; echo "ANSWER User=$u" >> "$d/log"
    printf 'Domain [WORKGROUP]: '; read -r w || exit 2; echo "ANSWER Domain=$w" >> "$d/log"
    printf 'Password: '; read -r p || exit 2; echo "ANSWER Password=$p" >> "$d/log"; echo
    while [ "$p" != "$(cat "$d/password")" ]; do
      echo "Authentication Required"
      printf 'Password: '; read -r p || exit 2; echo "ANSWER Password=$p" >> "$d/log"; echo
    done
  fi
  mkdir -p "$d/share"; touch "$d/mounted_$(key "$2")"; exit 0;;
esac
exit 1
)SH";

const char kFakeMount[] = R"SH(#!/bin/sh
echo "MOUNT $*" >> "$FAKE_GIO_DIR/log"
exit 0
)SH";

}  // namespace

void InstallFakeGio(const TTempDir& dir, TEnvGuard& env) {
  dir.write("bin/gio", kFakeGio);
  dir.write("bin/mount", kFakeMount);
  ::chmod(dir.file("bin/gio").toUtf8().constData(), 0755);
  ::chmod(dir.file("bin/mount").toUtf8().constData(), 0755);
  dir.write("log", "");
  env.set("PATH", dir.file("bin").toUtf8() + ":" + qgetenv("PATH"));
  env.set("FAKE_GIO_DIR", dir.path().toUtf8());
}

QString FakeGioMountKey(const QString& uri) {
  QString key = QStringLiteral("mounted_");
  for (const QChar c : uri) key += (c.isLetterOrNumber() && c.unicode() < 128) ? c : QLatin1Char('_');
  return key;
}
