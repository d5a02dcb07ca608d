// Arbitrary bytes as the start of an encrypted single file (".enc"), as the
// data of a hidden zip name, and as a zip name field: the header reader, the
// decryption of the name with the password "pw", and the name decoder.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/formats/aes_stream.h"
#include "engine/formats/enc_file.h"
#include "engine/formats/zip_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  static TEncryption encryption(QByteArray("pw"), 3, 4096);
  encryption.SetKeyMode(3);  // a header may have changed it
  {
    TMemoryStream source(bytes);
    uint8_t keyMode = 0;
    TEncHeader header;
    if (ReadEncFileHeader(source, keyMode, header) && source.Position() > source.Size()) __builtin_trap();
  }
  // Each key derivation is slow: the last byte chooses one of the two decryptions.
  const bool asName = size > 0 && (data[size - 1] & 1);
  if (!asName) {
    TMemoryStream source(bytes);
    TEncHeader header;
    if (ReadEncHeader(source, header, &encryption) == 0 && source.Position() > source.Size()) __builtin_trap();
    // The rest as the AES stream of the file, decrypted without a destination.
    encryption.DecryptStreamEx(source, nullptr, source.Size() - source.Position(), false);
  } else {
    QByteArray name;
    if (DecryptZipName(encryption, bytes, name) && name.size() > bytes.size()) __builtin_trap();
  }
  for (uint16_t flags : {uint16_t(0), uint16_t(0x800)}) {
    const QString decoded = DecodeZipName(bytes, flags);
    if (decoded.contains(QLatin1Char('\\'))) __builtin_trap();
  }
  return 0;
}
