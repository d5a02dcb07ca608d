/*
 * Checks how a stored file is classified as gzip, per-file zip, .enc or kept as is, and which
 * packed name is reported with it. Helpers build files in the current and the earlier layouts, and
 * real gzip output serves as a foreign sample. A table then pairs contents, file name and the two
 * unpack switches with the expected form.
 */
#include "engine/formats/stored_form.h"

#include <gtest/gtest.h>

#include "engine/archive/per_file_zip.h"
#include "engine/formats/enc_file.h"
#include "engine/formats/le_bytes.h"
#include "engine/formats/zip_fixture.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"

namespace {
// A gzip file with Header and a body of 10 bytes that unpacks to 100.
QByteArray GzFile(const QByteArray& header) {
  QByteArray t(10, 'd');
  PutLe32(t, 0x12345678);
  PutLe32(t, 100);
  return header + t;
}

// The layout of earlier versions: the sizes subfield, no mark.
QByteArray EarlierGzHeader(const QString& name) {
  QByteArray h = BuildGzHeader(name, 1600000000, -1);
  // Turns a current header into the earlier one by cutting out the 6-byte mark and lowering XLEN
  // to match, from 26 to 20. Without the second step the reader would take name bytes for the
  // extra field. XLEN's low byte is at index 10, and no borrow reaches the high byte.
  const int at = int(h.indexOf(QByteArray("VK\x02\x00\x01\x00", 6)));
  h.remove(at, 6);
  h[10] = char(h[10] - 6);
  return h;
}

// Our per-file zip of Data, stored.
QByteArray OwnZip(const QString& name, const QByteArray& data) {
  TPerFileZip zip(name, data.size(), 0x5A214C00, 0x20, 0, false);
  const QByteArray local = zip.LocalHeader(0, data.size(), data.size());
  // The central directory begins after the local header and the data, so its offset is the sum of
  // both. Stored data has the same packed and unpacked size.
  return local + data + zip.CentralAndEnd(0, data.size(), data.size(), local.size() + data.size());
}
}  // namespace

// What the backup packed is told by the mark (or an earlier version's
// layout) and the name; everything else is kept as stored.
TEST(StoredForm, PackedOnlyWhatCarriesTheMark) {
  TTempDir dir;
  ASSERT_EQ(RunShell("cd '" + dir.path() + "' && printf 'text' > t && gzip -c t > gzip.txt.gz && rm t"), 0);
  // The switches govern gzip and zip alone: the .enc case has both off and is still recognised.
  // KTEC fails because its fourth byte, 0x43, carries key mode 0, and a.txt.bin because its name
  // does not fit the packed one.
  struct Case {
    const char* what;
    QString name;
    QByteArray bytes;  // none: the file is not there
    bool gzip, zip;
    TStoredForm form;
    QString packedName;
  } cases[] = {
      {"our gzip", "a.txt.gz", GzFile(BuildGzHeader("a.txt", 1, -1)), true, true, TStoredForm::Gzip, "a.txt"},
      {"our encrypted gzip", "a.txt.gze", GzFile(BuildGzHeader("a.txt", 1, 2)), true, true, TStoredForm::Gzip, "a.txt"},
      {"earlier version's gzip", "e.txt.gz", GzFile(EarlierGzHeader("e.txt")), true, true, TStoredForm::Gzip, "e.txt"},
      {"gzip's own", "gzip.txt.gz", {}, true, true, TStoredForm::AsIs, ""},
      {"our gzip, gzip files left packed", "a.txt.gz", GzFile(BuildGzHeader("a.txt", 1, -1)), false, true,
       TStoredForm::AsIs, ""},
      {"our gzip under another name", "a.txt.bin", GzFile(BuildGzHeader("a.txt", 1, -1)), true, true,
       TStoredForm::AsIs, ""},
      {"our per-file zip", "z.txt.zip", OwnZip("z.txt", "zipped"), true, true, TStoredForm::Zip, "z.txt"},
      {"earlier version's per-file zip", "y.txt.zip", BuildArchive({{"y.txt", "zipped"}}, zfSingleFile), true, true,
       TStoredForm::Zip, "y.txt"},
      {"a zip of one file", "x.zip", BuildArchive({{"x.txt", "zipped"}}), true, true, TStoredForm::AsIs, ""},
      {"our per-file zip, zip files left packed", "z.txt.zip", OwnZip("z.txt", "zipped"), true, false,
       TStoredForm::AsIs, ""},
      {"our .enc", "s.txt.enc", EncHeaderBytes(1, 1600000000, 0x20) + RandomBytes(60, 1), false, false,
       TStoredForm::Enc, ""},
      {"a user's .enc", "u.enc", RandomBytes(300, 2), true, true, TStoredForm::AsIs, ""},
      {"a short .enc", "short.enc", "KT", true, true, TStoredForm::AsIs, ""},
      {"magic without a key mode", "k.enc", QByteArray("KTEC") + RandomBytes(60, 3), true, true, TStoredForm::AsIs,
       ""},
      {"missing gzip", "gone.gz", {}, true, true, TStoredForm::AsIs, ""},
      {"missing .enc", "gone.enc", {}, true, true, TStoredForm::AsIs, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A null array writes nothing: gzip.txt.gz was already made by the shell command, while the
    // gone files stay absent. A default QByteArray is null.
    const QString path = c.bytes.isNull() ? dir.file(c.name) : dir.write(c.name, c.bytes);
    TGzFileInfo info;
    EXPECT_EQ(StoredFormOf(path, c.gzip, c.zip, info), c.form);
    EXPECT_EQ(info.Filename, c.packedName);
    if (c.form == TStoredForm::Gzip) {
      // BuildGzHeader leaves the sizes zero, so the 100 has to come from the trailer that GzFile
      // appended.
      EXPECT_EQ(info.USize, 100);
    }
    if (c.form == TStoredForm::Enc) {
      EXPECT_EQ(info.UnixTime, 1600000000u);
    }
  }
}
