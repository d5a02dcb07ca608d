// Arbitrary bytes as a directory listing: MLSD when the first byte is odd,
// else LIST lines; every item the parser keeps must have a name that can
// stand for one local file.
#include <cstddef>
#include <cstdint>

#include <QStringList>

#include "engine/net/ftp_listing.h"
#include "engine/net/net_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool mlsd = data[0] & 1;
  const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
  QStringList lines;
  for (const QByteArray& line : bytes.split('\n')) lines << DecodeNetText(line, TNetTextEncoding::Utf8);
  for (const TFtpListItem& item : ParseFtpListing(lines, mlsd, 45000.5)) {
    if (!IsSafeListingName(item.Name) || item.Name.contains(QLatin1Char('\r'))) __builtin_trap();
    if (item.Size < 0 && !mlsd) __builtin_trap();
  }
  TDateTime t;
  if (ParseMlsTime(QString::fromLatin1(bytes.left(64)), t) && MakeMlsTime(t).size() != 14) __builtin_trap();
  return 0;
}
