#pragma once
// Small zip archives built only from the record serialisers, so that other
// tools can judge the records and the readers have known input.
#include <QList>
#include <QString>
#include <vector>

#include "engine/formats/cp437.h"
#include "engine/formats/pk_header.h"
#include "engine/formats/zip_directory_end.h"
#include "engine/formats/zip_names.h"
#include "engine/formats/zlib_streams.h"

struct TFixtureEntry {
  QString name;
  QByteArray data;
  bool deflate = false;
  bool dosHost = false;  // made on DOS, where a backslash separates folders
};

// Raw deflate of Data.
inline QByteArray DeflateRaw(const QByteArray& data) {
  TMemoryStream m;
  TZCompressionStream z(m, zcDefault, -15);
  z.Write(data.constData(), data.size());
  z.Finish();
  return m.Data();
}

// Out (the entries) followed by the central records of Central and the end records.
inline QByteArray CloseArchive(QByteArray out, const std::vector<TPkHeader>& central) {
  TZipDirectoryEnd end;
  end.DirOffset = uint64_t(out.size());
  for (const TPkHeader& p : central) out += ZipCentralRecordOf(p).Bytes();
  end.DirSize = uint64_t(out.size()) - end.DirOffset;
  end.TotalEntries = end.DiskEntries = uint64_t(central.size());
  return out + ZipDirectoryEndBytes(end, uint64_t(out.size()));
}

// ExtraFlags go into every entry's flags (zfSingleFile for a per-file zip).
inline QByteArray BuildArchive(const QList<TFixtureEntry>& entries, uint16_t extraFlags = 0) {
  QByteArray out;
  std::vector<TPkHeader> central;
  for (const TFixtureEntry& e : entries) {
    TZipLocalHeader h;
    h.Flags = extraFlags;
    uint8_t host = kZipHostFat;
    h.Name = EncodeZipName(e.name, h.Flags, host);
    if (e.dosHost) host = kZipHostFat;
    h.Extra = ZipUnicodePathField(h.Name, h.Flags, host);
    QByteArray body = e.data;
    if (e.deflate) {
      body = DeflateRaw(e.data);
      h.Method = zmDeflate;
      h.Flags |= zfMaxCompression;
    }
    h.TimeStamp = 0x5A214C00;  // 2025-01-01 09:32
    h.Crc = UpdateCrc(0, e.data.constData(), e.data.size());
    h.CSize = uint32_t(body.size());
    h.USize = uint32_t(e.data.size());
    central.push_back(TPkHeader(h.Name, {}, 0, 0, h.TimeStamp, h.Crc, 0x20, h.Version, h.Flags, h.Method, 0, 0, 0, 0,
                                out.size(), body.size(), e.data.size()));
    central.back().Host = host;
    out += h.Bytes() + body;
  }
  return CloseArchive(out, central);
}
