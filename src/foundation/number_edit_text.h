#pragma once
// The texts of the numeric edits: a 64-bit integer in decimal, hexadecimal,
// octal or binary, optionally with a prefix character ("$", "%", "!"), digit
// groups and byte groups joined by "_"; and the reverse.
#include <QString>
#include <cstdint>

#include "foundation/number_format.h"

struct TNumberTextFormat {
  TNumMode NumMode = nmDecimal;
  int Bits = 32;        // 0 counts as 32
  int Digits = 0;       // 0: derived from Bits (not in decimal mode)
  int GroupDigits = 0;  // a blank every so many digits; 0: none
  bool Prefix = true;
  bool Bytes = false;
};

// The minimum digit count of a mode.
int NumberTextDigits(const TNumberTextFormat& format);
QString FormatNumberText(int64_t value, const TNumberTextFormat& format);
// The value of Text; with Prefix the first character chooses the mode, else
// InputMode does. A part that is no number counts as 0 and sets ConvertError.
int64_t ParseNumberText(const QString& text, bool prefix, TNumMode inputMode, bool& convertError);
// The mode a text is read in: by its prefix character when Prefix is on.
TNumMode InputModeOf(const QString& text, bool prefix, TNumMode numMode);
// "Range check error (1 .. 99)", "($1 .. $FF)", "(%1 .. %77)", "(!1 .. !11)".
QString RangeErrorText(int64_t minValue, int64_t maxValue, TNumMode mode);

// The text of a float edit: ffNormalized in engineering notation, ffPrefix with
// a prefix letter after a blank, the other formats as FloatToStrF; the locale's
// decimal separator.
QString FormatFloatValue(TNumFloatFormat format, int precision, int digits, double value);
// The value a float edit reads from Text: Stored for an empty text or a lone
// " ", "+" or "-"; else the text (blanks removed, or with its prefix letter for
// ffPrefix). Raises EConvertError "'<text>' is not a valid floating point value".
double ParseFloatEditText(const QString& text, TNumFloatFormat format, double stored);
