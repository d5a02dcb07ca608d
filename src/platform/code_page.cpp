#include "platform/code_page.h"

#include <iconv.h>

#include <cerrno>

QByteArray IconvNameOfCodePage(int codePage) {
  switch (codePage) {
    case 0:
    case 1:
    case CP_UTF8:
      return "UTF-8";
    case 1200:
      return "UTF-16LE";
    case 1201:
      return "UTF-16BE";
    case 20127:
      return "ASCII";
    case 20866:
      return "KOI8-R";
    case 21866:
      return "KOI8-U";
    case 936:
      return "GBK";
    case 950:
      return "BIG5";
    case 65000:
      return "UTF-7";
    default:
      break;
  }
  if (codePage >= 28591 && codePage <= 28606 && codePage != 28600 && codePage != 28601 && codePage != 28602)
    return "ISO-8859-" + QByteArray::number(codePage - 28590);
  return "CP" + QByteArray::number(codePage);
}

QString DecodeCodePage(const QByteArray& bytes, int codePage) {
  QByteArray name = IconvNameOfCodePage(codePage);
  if (bytes.isEmpty() || name == "UTF-8") return QString::fromUtf8(bytes);
  iconv_t cd = iconv_open("UTF-8", name.constData());
  if (cd == iconv_t(-1)) return QString::fromUtf8(bytes);

  QByteArray out;
  out.resize(bytes.size() * 4 + 16);
  char* in = const_cast<char*>(bytes.constData());
  size_t inLeft = size_t(bytes.size());
  char* dst = out.data();
  size_t outLeft = size_t(out.size());
  static const char kReplacement[] = "\xEF\xBF\xBD";
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &dst, &outLeft) != size_t(-1)) break;
    if (errno == E2BIG) {
      qsizetype used = dst - out.data();
      out.resize(out.size() * 2);
      dst = out.data() + used;
      outLeft = size_t(out.size() - used);
      continue;
    }
    // EILSEQ or EINVAL (a sequence cut off at the end): one byte becomes U+FFFD.
    if (outLeft < 3) {
      qsizetype used = dst - out.data();
      out.resize(out.size() + 64);
      dst = out.data() + used;
      outLeft = size_t(out.size() - used);
    }
    for (char ch : kReplacement) {
      if (ch == 0) break;
      *dst++ = ch;
      --outLeft;
    }
    ++in;
    --inLeft;
  }
  iconv(cd, nullptr, nullptr, &dst, &outLeft);
  iconv_close(cd);
  out.resize(dst - out.data());
  return QString::fromUtf8(out);
}

bool CodePageKnown(int codePage) {
  const QByteArray name = IconvNameOfCodePage(codePage);
  if (name == "UTF-8") return true;
  iconv_t cd = iconv_open("UTF-8", name.constData());
  if (cd == iconv_t(-1)) return false;
  iconv_close(cd);
  return true;
}
