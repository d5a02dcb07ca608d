#include "engine/password_scrambler.h"

#include <gtest/gtest.h>

#include <QList>
#include <QStringList>

#include "support/temp_dir.h"

namespace {

QString Repeat(int n) {
  QString s;
  for (int i = 0; i < n; ++i) s.append(QChar(u'a' + i % 26));
  return s;
}

// The bytes of Ascii85 texts as Python's base64.a85decode reads them.
QList<QByteArray> PythonA85Decode(const TTempDir& tmp, const QStringList& texts) {
  const QString in = tmp.write(QStringLiteral("a85.txt"), texts.join(QLatin1Char('\n')).toLatin1());
  QByteArray out;
  const int rc = RunShell(QStringLiteral("python3 -c 'import base64,sys\n"
                                         "for l in open(sys.argv[1]).read().split(\"\\n\"): "
                                         "print(base64.a85decode(l).hex())' '%1'")
                              .arg(in),
                          &out);
  EXPECT_EQ(rc, 0) << "python3 is needed to check the Ascii85 form";
  QList<QByteArray> decoded;
  for (const QByteArray& line : out.split('\n'))
    if (!line.isEmpty()) decoded.append(QByteArray::fromHex(line));
  if (decoded.size() != texts.size()) ADD_FAILURE() << "python3 decoded " << decoded.size() << " texts";
  while (decoded.size() < texts.size()) decoded.append(QByteArray());
  return decoded;
}

bool IsPadding(const QByteArray& bytes) {
  for (char c : bytes)
    if (c < 33 || c > 96) return false;
  return true;
}

}  // namespace

TEST(PasswordScrambler, KeyFromHexText) {
  EXPECT_EQ(StoredPasswordKey().size(), 11);
  EXPECT_TRUE(KeyFromHexText(QString()).isEmpty());
  EXPECT_TRUE(KeyFromHexText(QStringLiteral("D647EBB")).isEmpty());  // odd digit count
  EXPECT_TRUE(KeyFromHexText(QStringLiteral("D647EBBG")).isEmpty());
  // Four bytes give a count character and one key character.
  EXPECT_EQ(KeyFromHexText(QStringLiteral("D647EBB4")), QByteArray("A"));
  EXPECT_EQ(KeyFromHexText(QStringLiteral("d647ebb4")), QByteArray("A"));
}

TEST(PasswordScrambler, RoundTripsAcrossPrefixForms) {
  const QByteArray key = StoredPasswordKey();
  for (int n : {1, 63, 64, 65, 222, 223, 8191}) {
    const QString text = Repeat(n);
    SCOPED_TRACE(n);
    const QString a85 = EncryptString(key, text, 64, false);
    EXPECT_EQ(DecryptString(key, a85, false), text);
    for (QChar c : a85) ASSERT_TRUE((c >= u'!' && c <= u'u') || c == u'z') << a85.toStdString();
    const QString hex = EncryptString32(key, text, true);
    EXPECT_EQ(DecryptText(key, hex, true), text);
    EXPECT_EQ(hex, hex.toUpper());
  }
  // Text that is not ASCII, and a name byte that is not UTF-8.
  const QString odd = QStringLiteral("pässwörd €𝄞 ") + QChar(char16_t(0xDCE9));
  EXPECT_EQ(DecryptString(key, EncryptString(key, odd, 64, false), false), odd);
}

TEST(PasswordScrambler, ScramblingsDifferAndRejectWrongKeyOrDamage) {
  const QByteArray key = StoredPasswordKey();
  const QString password = QStringLiteral("secret");
  const QString a = EncryptString(key, password, 64, false);
  const QString b = EncryptString(key, password, 64, false);
  EXPECT_NE(a, b);
  EXPECT_EQ(DecryptString(key, b, false), password);

  EXPECT_EQ(DecryptString(QByteArray("other key"), a, false), QString());
  QString damaged = a;
  damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == u'A' ? u'B' : u'A';
  EXPECT_EQ(DecryptString(key, damaged, false), QString());
  EXPECT_EQ(DecryptString(key, a.left(10), false), QString());
  EXPECT_EQ(DecryptText(key, QStringLiteral("0G"), true), QString());
  EXPECT_EQ(DecryptText(key, QStringLiteral("ABC"), true), QString());

  EXPECT_EQ(EncryptString(key, QString(), 64, false), QString());
  EXPECT_EQ(EncryptString32(key, QString(), true), QString());
  EXPECT_EQ(DecryptString(key, QString(), false), QString());
}

TEST(PasswordScrambler, TooLongTextIsRefused) {
  EXPECT_THROW(EncryptString(StoredPasswordKey(), Repeat(kMaxScrambledLength + 1), 64, false), EScrambleError);
  // The limit counts UTF-8 bytes: 4096 two-byte characters do not fit.
  EXPECT_THROW(EncryptString32(QByteArray(), QString(4096, QChar(u'é')), true), EScrambleError);
}

TEST(PasswordScrambler, EmptyKeyStoresThePlainBuffer) {
  // One character with Len 4: prefix 0x22, the character, two random characters.
  const QString one = EncryptString(QByteArray(), QStringLiteral("k"), 4, false);
  // 300 bytes take the two-byte prefix 0x01 0x2C.
  const QString longText = Repeat(300);
  const QString longStored = EncryptString(QByteArray(), longText, 64, false);
  // A group of four zero bytes is written as "z".
  const QString zeros = QStringLiteral("abc") + QString(4, QChar(0)) + QStringLiteral("d");
  const QString zStored = EncryptString(QByteArray(), zeros, 0, false);
  EXPECT_TRUE(zStored.contains(u'z')) << zStored.toStdString();

  TTempDir tmp;
  const QList<QByteArray> bytes = PythonA85Decode(tmp, {one, longStored, zStored});
  ASSERT_EQ(bytes[0].size(), 4) << one.toStdString();
  EXPECT_EQ(bytes[0].left(2), QByteArray("\x22k"));
  EXPECT_TRUE(IsPadding(bytes[0].mid(2)));
  EXPECT_EQ(bytes[1].left(2), QByteArray("\x01\x2C"));
  EXPECT_EQ(bytes[1].mid(2), longText.toLatin1());
  EXPECT_EQ(bytes[2], QByteArray("\x29" "abc", 4) + QByteArray(4, '\0') + "d");

  EXPECT_EQ(DecryptString(QByteArray(), one, false), QStringLiteral("k"));
  EXPECT_EQ(DecryptString(QByteArray(), longStored, false), longText);
  EXPECT_EQ(DecryptString(QByteArray(), zStored, false), zeros);

  const QString hex = EncryptString32(QByteArray(), QStringLiteral("ls"), true);
  EXPECT_TRUE(hex.startsWith(QStringLiteral("236C73"))) << hex.toStdString();
  EXPECT_EQ(hex.size(), 2 * 33);
  EXPECT_TRUE(IsPadding(QByteArray::fromHex(hex.mid(6).toLatin1())));

  // A prefix that announces more bytes than follow gives nothing.
  EXPECT_EQ(DecryptText(QByteArray(), QStringLiteral("2A6162"), true), QString());
}

TEST(PasswordScrambler, StoredTextOfThisProgramStaysReadable) {
  // Written once by this program: a changed key constant would fail here.
  EXPECT_EQ(DecryptString(StoredPasswordKey(), QString::fromLatin1(
                R"~(#T/5'g$\M3"R$8N`nModM&rR2Ep5[(r=V]4,K]h;(J*@(__nMFF0:Bg#/O*Hh)bg6(UT`+l&6itXm0N.7c0n'X\b--7FP3].D8gqfVolp)~"), false),
            QStringLiteral("Vaultkeep-password"));
}
