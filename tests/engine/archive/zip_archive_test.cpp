/*
 * Tests the base class of zip archives: its encryption set-up, error codes, hidden names, stepping
 * through split archives and running of workers. A derived class lifts the protected parts into
 * view, and a fixture makes a real three-part archive with the zip tool. CopySegment and
 * NextSegment gather an entry from the parts into a memory stream, which a read worker then
 * extracts. RunZipWorker blocks until its worker is done and meanwhile asks the timeout handler
 * whether to cancel. Segment indexes count from 0, with the .zip file itself as the last one.
 */
#include "engine/archive/zip_archive.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QList>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "engine/core/file_errors.h"
#include "engine/formats/archive_info.h"
#include "engine/formats/split_archive.h"
#include "engine/archive/zip_read_thread.h"
#include "engine/archive/zip_write_thread.h"
#include "engine/formats/zlib_streams.h"
#include "platform/name_codec.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"
#include "engine/worker_test_support.h"

namespace {
// TZip is never created alone; this one opens its protected parts to the tests.
class TTestZip : public TZip {
 public:
  TTestZip(const QString& name, const QByteArray& password = {}, int keyMode = 0, int bufSize = 0,
           uint16_t mode = fmOpenRead)
      : TZip(name, password, keyMode, bufSize, mode) {}
  using TZip::CopySegment;
  using TZip::DecryptName;
  using TZip::EncryptName;
  using TZip::FBufferSize;
  using TZip::FEncrypt;
  using TZip::FEncryption;
  using TZip::FStream;
  using TZip::InitEncryption;
  using TZip::NextSegment;
  using TZip::OpenSegment;
  using TZip::PkExtraCrypt;
  using TZip::RunZipWorker;
  using TZip::ZipThread;
  // What the reader learns from the end record: the last file's disk number.
  void SetLastDisk(int disk) { FCurSeg = FNumSeg = disk; }
};

// Reads from the current position to the end and leaves the stream there, so a result equal to a
// whole part also proves that the stream was handed over at 0.
QByteArray ReadRest(TStream& s) {
  QByteArray out(int(s.Size() - s.Position()), '\0');
  s.ReadBuffer(out.data(), out.size());
  return out;
}
}  // namespace

TEST(ZipArchive, BufferSizeAndEncryptionSetUp) {
  TTempDir dir;
  const QString name = dir.write("a.zip", "x");
  struct Row {
    int bufSize;
    int expected;
  } rows[] = {{0, 0x80000}, {-5, 0x80000}, {65536, 65536}};
  // Zero and a negative size both fall back to 0x80000, while 65536 is taken as given.
  for (const Row& r : rows) EXPECT_EQ(TTestZip(name, {}, 0, r.bufSize).FBufferSize, r.expected) << r.bufSize;

  TTestZip plain(name);
  EXPECT_FALSE(plain.FEncrypt);
  EXPECT_EQ(plain.FEncryption, nullptr);
  // The field is filled in even without a password. In file order it reads: id 0x9901, length 7,
  // version 2, the letters AE, key mode 1, method 8 (deflate).
  EXPECT_EQ(plain.PkExtraCrypt.Bytes().toHex(), "019907000200414501" "0800");

  TTestZip strong(name, "secret", 3);
  ASSERT_NE(strong.FEncryption, nullptr);
  EXPECT_TRUE(strong.FEncrypt);
  EXPECT_EQ(strong.PkExtraCrypt.Mode, 3);
  EXPECT_EQ(strong.FEncryption->GetKeyMode(), 3);
  // Key mode 0 chooses by the password's length (below 32 bytes: AES-128).
  strong.InitEncryption("another", 0);
  EXPECT_EQ(strong.PkExtraCrypt.Mode, 1);
  // An empty password switches encryption off even when a key mode is given, and the earlier
  // TEncryption is dropped.
  strong.InitEncryption({}, 2);
  EXPECT_EQ(strong.FEncryption, nullptr);
  EXPECT_FALSE(strong.FEncrypt);
}

TEST(ZipArchive, OpeningAMissingFileRaisesTheStreamError) {
  TTempDir dir;
  EXPECT_THROW(TTestZip(dir.file("none.zip")), EExtFileStreamError);
  // The writer's mode creates the file.
  TTestZip created(dir.file("new.zip"), {}, 0, 0, fmCreate);
  created.FStream->WriteBuffer("PK", 2);
  EXPECT_EQ(created.FilePosition(), 2);
}

TEST(ZipArchive, ErrorCarriesTheZipBitsOnce) {
  const EZipError e(QStringLiteral("Error adding file to \"a.zip\""), 0x105, QStringLiteral("disk gone"));
  // 0x105 gains the bit 0x4000, and both ZipError and ErrorCode hold the result.
  EXPECT_EQ(e.ZipError, 0x4105);
  EXPECT_EQ(e.ErrorCode, 0x4105);
  EXPECT_EQ(e.SysError, 0);
  EXPECT_EQ(e.SysErrorMsg, QStringLiteral("disk gone"));
  EXPECT_EQ(e.Message(), QStringLiteral("Error adding file to \"a.zip\""));
  // A worker's code word that has them already keeps them as they are.
  EXPECT_EQ(EZipError(QString(), 0x410C).ZipError, 0x410C);
}

TEST(ZipArchive, HiddenNamesRoundTrip) {
  TTempDir dir;
  const QString name = dir.write("a.zip", "x");
  TTestZip zip(name, "pw", 2);
  QByteArray buffer = "unchanged";
  // An empty name is refused, and the buffer keeps what it held.
  EXPECT_FALSE(zip.EncryptName({}, buffer));
  EXPECT_EQ(buffer, "unchanged");
  ASSERT_TRUE(zip.EncryptName("dir/file.txt", buffer));
  // Salt 12, verifier 2, the length word, 31 bytes of name and filler, code 10.
  EXPECT_EQ(buffer.size(), 12 + 2 + 33 + 10);
  QByteArray plain;
  ASSERT_TRUE(zip.DecryptName(buffer, plain));
  EXPECT_EQ(plain, "dir/file.txt");

  TTestZip other(name, "wrong", 2);
  // Both objects use key mode 2, so the password is the sole difference and has to be what makes
  // this fail.
  EXPECT_FALSE(other.DecryptName(buffer, plain));
  TTestZip none(name);
  EXPECT_FALSE(none.EncryptName("a", buffer));
}

namespace {
// A split archive written by Info-ZIP's zip: a.z01, a.z02 and a.zip, with
// one stored entry whose data runs through all three files.
class ZipParts : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = RandomBytes(150000, 21);
    dir_.write("src/data.bin", data_);
    QByteArray out;
    // The option -0 stores without compression and -s 64k cuts the output every 65536 bytes, so
    // 150000 bytes fill two parts and leave about 19000 for a.zip. The tool's error output is
    // merged in to appear in the failure message.
    ASSERT_EQ(RunShell("cd '" + dir_.path() + "/src' && zip -q -0 -s 64k ../a.zip data.bin 2>&1", &out), 0)
        << "zip is needed for this test: " << out.toStdString();
    for (const char* n : {"a.z01", "a.z02", "a.zip"}) parts_.append(ReadWholeFile(dir_.file(n)));
    ASSERT_FALSE(parts_.contains(QByteArray()));
    zip_ = std::make_unique<TTestZip>(dir_.file("a.zip"));
    // The end record is not parsed here, so the last disk number is set by hand. It is 2 for three
    // files, as disks count from 0.
    zip_->SetLastDisk(GetZipSegmentCount(dir_.file("a.zip")));
    ASSERT_EQ(zip_->NumberOfSegments(), 2);
  }

  TTempDir dir_;
  QByteArray data_;
  QList<QByteArray> parts_;
  // Declared after dir_ and therefore destroyed first, so the archive object is gone before the
  // directory object goes.
  std::unique_ptr<TTestZip> zip_;
};
}  // namespace

TEST_F(ZipParts, SteppingReadsEveryPartThenTheLastFile) {
  std::shared_ptr<TStream> stream;
  int index = 0;
  ASSERT_EQ(zip_->OpenSegment(index, stream), 0);
  EXPECT_EQ(ReadRest(*stream), parts_[0]);
  ASSERT_EQ(zip_->NextSegment(index, stream), 0);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(ReadRest(*stream), parts_[1]);
  // The part before the last file leads to the archive's own stream, at 0.
  zip_->FStream->SetPosition(100);
  // The position was moved to 100 just before, so reading the whole of parts_[2] below shows that
  // the step rewinds the stream.
  ASSERT_EQ(zip_->NextSegment(index, stream), 0);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(stream.get(), zip_->FStream.get());
  EXPECT_EQ(ReadRest(*stream), parts_[2]);
  // Nothing lies behind the last file; the archive's stream stays open.
  EXPECT_EQ(zip_->NextSegment(index, stream), errNextSegment);
  // The failed step clears the caller's pointer, but the archive holds its own reference, so
  // FStream can still be asked for its size.
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(zip_->FStream->Size(), parts_[2].size());
  // Opening the last file's index gives the archive's stream as it stands.
  zip_->FStream->SetPosition(7);
  ASSERT_EQ(zip_->OpenSegment(2, stream), 0);
  EXPECT_EQ(stream->Position(), 7);
}

TEST_F(ZipParts, AnEntryGatheredAcrossThePartsExtracts) {
  std::shared_ptr<TStream> stream;
  int index = 0;
  ASSERT_EQ(zip_->OpenSegment(index, stream), 0);
  stream->SetPosition(4);  // behind the split marker
  TZipFileInfo info;
  ASSERT_TRUE(ReadZipLocalHeader(*stream, info));
  ASSERT_EQ(info.CSize, data_.size());
  TProgressLog log;
  zip_->SetOnProgress(log.Handler());
  TMemoryStream gathered;
  QString errText;
  while (gathered.Size() < info.CSize) {
    // Takes what is still wanted, or what the current part still holds if that is less. The first
    // part gives less than its full size, because the marker and the local header have been read
    // already.
    const int64_t n = std::min(info.CSize - gathered.Size(), stream->Size() - stream->Position());
    ASSERT_EQ(zip_->CopySegment(*stream, gathered, errText, true, n), 0) << errText.toStdString();
    // No step once everything is gathered: index is 2 by then, and a further step would return
    // errNextSegment.
    if (gathered.Size() < info.CSize) {
      ASSERT_EQ(zip_->NextSegment(index, stream), 0);
    }
  }
  EXPECT_EQ(index, 2);
  ASSERT_FALSE(log.Events().empty());
  EXPECT_EQ(log.Events().back().action, acCopy);
  EXPECT_TRUE(log.Events().back().speedLimit);

  gathered.SetPosition(0);
  TMemoryStream out;
  // The header was parsed from the first part, so info is passed in and the worker starts directly
  // with entry data at position 0.
  TZipReadThread worker(gathered, out, nullptr, info, true, 4096, tpNormal, {});
  EXPECT_EQ(zip_->RunZipWorker(worker), 0);
  EXPECT_EQ(out.Data(), data_);
}

TEST_F(ZipParts, AMissingPartGives36) {
  ASSERT_EQ(::unlink(EncodeFileName(dir_.file("a.z02")).constData()), 0);
  std::shared_ptr<TStream> stream;
  int index = 0;
  ASSERT_EQ(zip_->OpenSegment(index, stream), 0);
  // Index 1 stands for the deleted a.z02. Part 0 still opens, so the loss shows up at the step and
  // not before.
  EXPECT_EQ(zip_->NextSegment(index, stream), errNextSegment);
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(zip_->OpenSegment(1, stream), errNextSegment);
}

TEST(ZipArchive, CopySegmentReportsAShortSource) {
  TTempDir dir;
  TTestZip zip(dir.write("a.zip", "x"));
  TMemoryStream source(QByteArray(100, 'a')), dest;
  QString errText;
  // 150 bytes fit into one block of the default 0x80000, so the 100 bytes of the source make that
  // single block short. The code comes back as plain errRead.
  EXPECT_EQ(zip.CopySegment(source, dest, errText, false, 150), errRead);
  EXPECT_FALSE(errText.isEmpty());
  EXPECT_EQ(dest.Size(), 0);  // a short block is not written
}

TEST(ZipArchive, WorkerGetsTheTempDirAndATimeOutCancelsIt) {
  TTempDir dir;
  const QString tmp = dir.file("tmp");
  ASSERT_EQ(RunShell("mkdir '" + tmp + "'"), 0);
  TTestZip zip(dir.write("a.zip", "x"));
  zip.SetTempDir(tmp);
  EXPECT_EQ(zip.TempDir(), tmp + "/");
  zip.SetTempDir(dir.file("missing"));
  // A directory that does not exist is not taken over, and the earlier setting does not survive
  // the attempt either.
  EXPECT_NE(zip.TempDir(), tmp + "/");
  zip.SetTempDir(tmp);

  // Atomic because the progress callback polls it on the worker's thread while the timeout handler
  // sets it.
  std::atomic<bool> asked{false};
  int polls = 0;
  zip.SetOnTimeout([&] {
    EXPECT_NE(zip.ZipThread, nullptr);
    ++polls;
    asked = true;
    return true;
  });
  // The worker waits for the question, then goes on block by block until it
  // sees the cancel.
  auto slow = [&](TFileAction, int64_t count, bool) {
    // Gives up after 120000 waits of 1 ms, about two minutes, so a handler that is not called
    // makes the test fail and not hang. Events with a negative count skip the wait.
    for (int i = 0; count >= 0 && !asked && i < 120000; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  TMemoryStream dest;
  TZipWriteThread worker(std::make_unique<TMemoryStream>(RandomBytes(1 << 20, 3)), nullptr, &dest, false, true,
                         1024, tpNormal, slow);
  EXPECT_EQ(zip.RunZipWorker(worker), int(errUserBreak) | opZip);
  EXPECT_TRUE(worker.Done());
  // One answer of true is enough: the question is not repeated while the worker winds down.
  EXPECT_EQ(polls, 1);
  EXPECT_EQ(zip.ZipThread, nullptr);
  EXPECT_EQ(worker.TempDir(), tmp + "/");
  // 1 MiB in blocks of 1024 bytes would be 1024 blocks; a smaller output shows that the cancel
  // took effect before the end of the data.
  EXPECT_LT(dest.Size(), 1 << 20);
}
