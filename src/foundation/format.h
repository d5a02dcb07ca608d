#pragma once
// Formatting with the class library's format syntax:
//   %[index:][-][width][.precision]type   with type one of d u x e f g n m p s
// width and precision may be "*" (taken from the arguments); "%%" is a percent sign.
// Separators come from the default QLocale (the system's unless the program sets one).
// Format raises EFormatError when the format and the arguments do not fit;
// TryFormat never raises and returns "Format error: " + the format instead.
#include <QString>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <variant>

class EFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One argument of a format call.
class TFormatArg {
 public:
  TFormatArg(int v) : value_(int64_t(v)) {}
  TFormatArg(unsigned v) : value_(int64_t(v)) {}
  TFormatArg(long v) : value_(int64_t(v)) {}
  TFormatArg(unsigned long v) : value_(int64_t(v)) {}
  TFormatArg(long long v) : value_(int64_t(v)) {}
  TFormatArg(unsigned long long v) : value_(int64_t(v)) {}
  TFormatArg(double v) : value_(v) {}
  TFormatArg(const QString& v) : value_(v) {}
  TFormatArg(const char* v) : value_(QString::fromUtf8(v)) {}
  TFormatArg(const void* v) : value_(v) {}

  const std::variant<int64_t, double, QString, const void*>& value() const { return value_; }

 private:
  std::variant<int64_t, double, QString, const void*> value_;
};

using TFormatArgs = std::initializer_list<TFormatArg>;

QString Format(const QString& fmt, TFormatArgs args);
QString TryFormat(const QString& fmt, TFormatArgs args);
// The same routine under the names the string and window helpers use.
QString TryFormatStr(const QString& fmt, TFormatArgs args);
QString TryFormatWin(const QString& fmt, TFormatArgs args);
// TryFormat of FmtOne when N is 1, else of FmtMany, with N as the argument.
QString FormatPlural(const QString& fmtOne, const QString& fmtMany, int64_t n);
