#pragma once
// What the certificate question shows of a server certificate.
#include <QString>

#include "foundation/date_time.h"

struct TCerticateInfo {
  int Version = 0;  // 1 = v1 ... 3 = v3
  int SerialNumber = 0;  // the serial when it fits 8 hexadecimal digits, else 0
  QString Server;  // set by the client: scheme, host and port
  QString Issuer;  // one-line form: /C=../O=../CN=..
  QString Fingerprint;  // MD5, upper-case hexadecimal pairs separated by ':'
  TDateTime ValidUntil = 0;  // end of validity, local time
};
