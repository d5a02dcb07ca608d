#include "engine/formats/aes_stream.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/random_bytes.h"
#include "support/temp_dir.h"

namespace {
// A fixed, recognisable salt so that equal inputs give equal streams.
class AesStream : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSaltSource([](uint8_t* b, int n) {
      for (int i = 0; i < n; ++i) b[i] = uint8_t(0xA0 + i);
    });
  }
  void TearDown() override { SetSaltSource({}); }

  static QByteArray Encrypt(const QByteArray& pwd, int mode, int bufSize, const QByteArray& plain) {
    TEncryption enc(pwd, mode, bufSize);
    TMemoryStream src(plain), dst;
    EXPECT_EQ(enc.EncryptStreamEx(src, dst, false), orOk);
    return dst.Data();
  }
  static TOpResult Decrypt(const QByteArray& pwd, int mode, int bufSize, const QByteArray& cipher, QByteArray* plain,
                           int64_t length = -1) {
    TEncryption dec(pwd, mode, bufSize);
    TMemoryStream src(cipher), dst;
    TOpResult r = dec.DecryptStreamEx(src, &dst, length < 0 ? cipher.size() : length, false);
    if (plain) *plain = dst.Data();
    return r;
  }
};

// The zip AES layout decoded by an independent implementation: Python's
// hashlib and hmac with python3-cryptography's AES-ECB and a little-endian counter.
const char kPythonDecoder[] = R"PY(
import sys, hashlib, hmac
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
pwd = bytes.fromhex(sys.argv[1]); mode = int(sys.argv[2])
data = open(sys.argv[3], 'rb').read()
salt_len, key_len = 4 + 4 * mode, 8 + 8 * mode
salt, ver = data[:salt_len], data[salt_len:salt_len + 2]
body, mac = data[salt_len + 2:-10], data[-10:]
dk = hashlib.pbkdf2_hmac('sha1', pwd, salt, 1000, 2 * key_len + 2)
if dk[2 * key_len:] != ver: sys.exit('verifier differs')
if hmac.new(dk[key_len:2 * key_len], body, 'sha1').digest()[:10] != mac: sys.exit('authentication code differs')
enc = Cipher(algorithms.AES(dk[:key_len]), modes.ECB()).encryptor()
out = bytearray()
for i in range(0, len(body), 16):
    ks = enc.update((i // 16 + 1).to_bytes(16, 'little'))
    out += bytes(a ^ b for a, b in zip(body[i:i + 16], ks))
open(sys.argv[4], 'wb').write(out)
)PY";
}  // namespace

TEST_F(AesStream, KeyModeFollowsPasswordLengthWhenNotGiven) {
  struct Row {
    int pwdLen, mode, expected;
  };
  const Row rows[] = {{0, 0, 1},  {31, 0, 1},  {32, 0, 2}, {47, 0, 2}, {48, 0, 3},
                      {200, 0, 3}, {200, 1, 1}, {5, 3, 3},  {5, 4, 1}, {40, -1, 2}};
  for (const auto& r : rows) {
    TCrypt c(QByteArray(r.pwdLen, 'x'), r.mode, 16);
    EXPECT_EQ(c.GetKeyMode(), r.expected) << r.pwdLen << " " << r.mode;
    EXPECT_EQ(c.GetHeaderSize(), 4 + 4 * r.expected + 2);
    EXPECT_EQ(c.GetTrailerSize(), 10);
  }
}

TEST_F(AesStream, PasswordIsCutTo128Bytes) {
  const QByteArray longPwd = RandomBytes(200, 1);
  QByteArray cipher = Encrypt(longPwd, 0, 4096, "data");
  QByteArray plain;
  EXPECT_EQ(Decrypt(longPwd.left(128), 3, 4096, cipher, &plain), orOk);
  EXPECT_EQ(plain, "data");
}

TEST_F(AesStream, RoundTripGivesSameBytesWhateverTheBufferSize) {
  const QByteArray pwd = QStringLiteral("Pässwörd").toUtf8();
  for (int mode = 1; mode <= 3; ++mode) {
    for (int size : {0, 1, 15, 16, 17, 4097, 70000}) {
      const QByteArray plain = RandomBytes(size, unsigned(size + mode));
      QByteArray reference;
      for (int buf : {1, 7, 16, 4096, 65536}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode << " size " << size << " buffer " << buf);
        if (size > 100 && buf < 16) continue;  // same paths, only slower
        QByteArray cipher = Encrypt(pwd, mode, buf, plain);
        ASSERT_EQ(cipher.size(), size + 12 + 4 + 4 * mode);
        if (reference.isNull())
          reference = cipher;
        else
          EXPECT_EQ(cipher, reference);
        QByteArray back;
        EXPECT_EQ(Decrypt(pwd, mode, 4096 + 1 - buf % 4096, cipher, &back), orOk);
        EXPECT_EQ(back, plain);
      }
    }
  }
}

TEST_F(AesStream, IndependentDecoderReadsWhatWeWrite) {
  ASSERT_EQ(RunShell(QStringLiteral("python3 -c 'import cryptography' 2>/dev/null")), 0)
      << "python3-cryptography is needed (scripts/setup installs it)";
  TTempDir dir;
  const QString script = dir.write(QStringLiteral("decode.py"), kPythonDecoder);
  const QByteArray pwd = QStringLiteral("Grüße €").toUtf8();
  const QByteArray plain = RandomBytes(5000, 7);
  for (int mode = 1; mode <= 3; ++mode) {
    const QString in = dir.write(QStringLiteral("enc%1").arg(mode), Encrypt(pwd, mode, 999, plain));
    const QString out = dir.file(QStringLiteral("dec%1").arg(mode));
    QByteArray log;
    ASSERT_EQ(RunShell(QStringLiteral("python3 '%1' %2 %3 '%4' '%5' 2>&1")
                           .arg(script, QString::fromLatin1(pwd.toHex()), QString::number(mode), in, out),
                       &log),
              0)
        << log.constData();
    EXPECT_EQ(ReadWholeFile(out), plain) << "mode " << mode;
  }
}

TEST_F(AesStream, EmptyInputGivesHeaderAndCodeOnly) {
  for (int mode = 1; mode <= 3; ++mode) {
    QByteArray cipher = Encrypt("pw", mode, 64, {});
    EXPECT_EQ(cipher.size(), 12 + 4 + 4 * mode);
    EXPECT_EQ(cipher.left(4), QByteArray("\xA0\xA1\xA2\xA3"));
    QByteArray back = "x";
    EXPECT_EQ(Decrypt("pw", mode, 64, cipher, &back), orOk);
    EXPECT_TRUE(back.isEmpty());
  }
}

TEST_F(AesStream, WrongPasswordFailsAtTheVerifier) {
  QByteArray cipher = Encrypt("right", 3, 4096, RandomBytes(1000, 3));
  TEncryption dec("wrong", 3, 4096);
  TMemoryStream src(cipher), dst;
  EXPECT_EQ(dec.DecryptStreamEx(src, &dst, cipher.size(), false), orError);
  EXPECT_EQ(src.Position(), 18);  // salt and verifier only
  EXPECT_EQ(dst.Size(), 0);
}

TEST_F(AesStream, ChangedByteFailsTheAuthenticationCode) {
  const QByteArray plain = RandomBytes(3000, 4);
  QByteArray cipher = Encrypt("pw", 2, 4096, plain);
  cipher[14 + 1234] = char(cipher[14 + 1234] ^ 0x40);
  QByteArray back;
  EXPECT_EQ(Decrypt("pw", 2, 4096, cipher, &back), orError);
  QByteArray expected = plain;
  expected[1234] = char(expected[1234] ^ 0x40);
  EXPECT_EQ(back, expected);  // counter mode: the change shows in one byte only

  QByteArray badCode = Encrypt("pw", 2, 4096, plain);
  badCode[badCode.size() - 1] = char(badCode[badCode.size() - 1] ^ 1);
  EXPECT_EQ(Decrypt("pw", 2, 4096, badCode, nullptr), orError);
}

TEST_F(AesStream, TruncatedStreamEndsWithAnError) {
  const QByteArray cipher = Encrypt("pw", 1, 100, RandomBytes(1000, 5));
  // The length promises more than the source holds: the read of nothing ends it.
  EXPECT_EQ(Decrypt("pw", 1, 100, cipher.left(500), nullptr, cipher.size()), orError);
  EXPECT_EQ(Decrypt("pw", 1, 100, cipher.left(cipher.size() - 3), nullptr, cipher.size()), orError);
  // A length too small for header and code.
  EXPECT_EQ(Decrypt("pw", 1, 100, cipher, nullptr, 19), orError);
  // Only the body shortened: the code no longer fits the data read.
  EXPECT_EQ(Decrypt("pw", 1, 100, cipher, nullptr, cipher.size() - 1), orError);
}

TEST_F(AesStream, DecryptsOneStreamInsideALargerSource) {
  const QByteArray cipher = Encrypt("pw", 3, 512, "payload");
  TMemoryStream src("HEAD" + cipher + "TAIL"), dst;
  src.SetPosition(4);
  TEncryption dec("pw", 3, 512);
  EXPECT_EQ(dec.DecryptStreamEx(src, &dst, cipher.size(), false), orOk);
  EXPECT_EQ(dst.Data(), "payload");
  EXPECT_EQ(src.Position(), 4 + cipher.size());
  // The same object serves the next stream.
  src.SetPosition(4);
  EXPECT_TRUE(dec.DecryptStream(src, nullptr, cipher.size(), false));
}

TEST_F(AesStream, ProgressAndCancel) {
  const QByteArray plain = RandomBytes(10000, 6);
  TEncryption enc("pw", 1, 4096);
  std::vector<int64_t> seen;
  enc.SetOnProgress([&](TFileAction a, int64_t n, bool limit) {
    if (a == acEncrypt && limit) seen.push_back(n);
  });
  TMemoryStream src(plain), dst;
  EXPECT_EQ(enc.EncryptStreamEx(src, dst, true), orOk);
  EXPECT_EQ(seen, (std::vector<int64_t>{4096, 8192, 10000}));

  int calls = 0;
  TMemoryStream src2(plain), dst2;
  EXPECT_EQ(enc.EncryptStreamEx(src2, dst2, false, [&] { return ++calls == 2; }), orUserBreak);
  EXPECT_EQ(dst2.Size(), 10 + 8192);  // no code written after a cancel

  TMemoryStream src3(dst.Data());
  EXPECT_EQ(enc.DecryptStreamEx(src3, nullptr, dst.Size(), false, [] { return true; }), orUserBreak);
}

TEST_F(AesStream, InputOutputFailuresAreErrors) {
  TEncryption enc("pw", 1, 4096);
  TMemoryStream src(RandomBytes(100, 8)), dst;
  THandleStream broken(-1);  // every read and write fails
  EXPECT_EQ(enc.EncryptStreamEx(src, broken, false), orError);
  // A failed read must not end the data as if it were complete.
  EXPECT_EQ(enc.EncryptStreamEx(broken, dst, false), orError);
  EXPECT_EQ(enc.DecryptStreamEx(broken, nullptr, 100, false), orError);
}
