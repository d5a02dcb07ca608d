#pragma once
// The server certificate of an established TLS connection.
#include <QString>

#include "engine/core/certificate_info.h"

using ssl_st_ptr = struct ssl_st*;

// Reads the peer certificate of an established TLS connection into Info
// (Server left unchanged); false when the peer sent none.
bool ReadPeerCertificate(ssl_st_ptr ssl, TCerticateInfo& info);

// The serial number text rule: ':' removed, read as hexadecimal, 0 when it
// does not fit 32 bits or is not hexadecimal.
int SerialNumberFromHex(const QString& text);
