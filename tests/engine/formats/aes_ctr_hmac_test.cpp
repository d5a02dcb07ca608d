#include "engine/formats/aes_ctr_hmac.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <QByteArray>
#include <cstdint>

namespace {

QByteArray Derive(const QByteArray& password, const QByteArray& salt, int iterations, int length) {
  QByteArray out(length, '\0');
  Pbkdf2HmacSha1(reinterpret_cast<const uint8_t*>(password.constData()), size_t(password.size()),
                 reinterpret_cast<const uint8_t*>(salt.constData()), size_t(salt.size()), iterations,
                 reinterpret_cast<uint8_t*>(out.data()), size_t(length));
  return out;
}

struct TVector {
  const char* name;
  QByteArray password, salt;
  int iterations;
  const char* hex;
};

TEST(Pbkdf2HmacSha1, GivesThePublishedVectors) {
  // RFC 6070.
  const TVector vectors[] = {
      {"one iteration", "password", "salt", 1, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
      {"two iterations", "password", "salt", 2, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
      {"4096 iterations", "password", "salt", 4096, "4b007901b765489abead49d926f721d065a429c1"},
      {"two blocks, part of the second", "passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
      {"zero bytes inside", QByteArray("pass\0word", 9), QByteArray("sa\0lt", 5), 4096,
       "56fa6aa75548099dcc37d7f03425e0c3"},
  };
  for (const TVector& v : vectors) {
    SCOPED_TRACE(v.name);
    const QByteArray expected = QByteArray::fromHex(v.hex);
    EXPECT_EQ(Derive(v.password, v.salt, v.iterations, int(expected.size())).toHex(), expected.toHex());
  }
}

TEST(Pbkdf2HmacSha1, MatchesOpenSslForTheKeysOfEveryMode) {
  // Passwords around the HMAC block of 64 bytes (a longer one is hashed
  // first) up to the 128 bytes the encryption takes; salts and lengths of
  // the three key modes.
  const struct {
    const char* name;
    int passwordLength;
  } passwords[] = {{"empty", 0}, {"short", 7}, {"one block", 64}, {"one byte over a block", 65}, {"longest", 128}};
  for (const auto& p : passwords) {
    QByteArray password;
    for (int i = 0; i < p.passwordLength; ++i) password += char(0x20 + (i * 37) % 200);
    for (int mode = 1; mode <= 3; ++mode) {
      SCOPED_TRACE(testing::Message() << p.name << ", mode " << mode);
      const QByteArray salt = QByteArray(TAesCtrHmac::SaltLength(mode), char(0xA5 ^ mode));
      const int length = 2 * TAesCtrHmac::KeyLength(mode) + TAesCtrHmac::kVerifierLength;
      QByteArray expected(length, '\0');
      ASSERT_EQ(PKCS5_PBKDF2_HMAC_SHA1(password.constData(), int(password.size()),
                                       reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                                       1000, length, reinterpret_cast<unsigned char*>(expected.data())),
                1);
      EXPECT_EQ(Derive(password, salt, 1000, length).toHex(), expected.toHex());
    }
  }
}

}  // namespace
