#include "foundation/text_filter.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <QByteArray>
#include <QStringList>

#include "foundation/path_utils.h"

namespace {

const QString kIllegalRegex = QStringLiteral("Illegal regular expression!");
const QString kIllegalMask = QStringLiteral("Illegal mask!");

// A set opened by "[" must be closed; anything else is a legal mask.
bool IsMalformedMask(const QString& mask) {
  qsizetype open = mask.indexOf(QLatin1Char('['));
  while (open >= 0) {
    qsizetype close = mask.indexOf(QLatin1Char(']'), open + 1);
    if (close < 0) return true;
    open = mask.indexOf(QLatin1Char('['), close + 1);
  }
  return false;
}

// Mask match of one piece of a list.
bool MatchPiece(const QString& text, const QString& mask, bool isFileFilter) {
  if (MatchesMask(text, mask)) return true;
  // A name without extension is matched as "name." by masks ending in "." or ".*",
  // so "*." selects such names and "*.*" or "report.*" include them.
  if (isFileFilter && ExtractFileExt(text).isEmpty() &&
      (mask.endsWith(QLatin1Char('.')) || mask.endsWith(QLatin1String(".*"))))
    return MatchesMask(text + QLatin1Char('.'), mask);
  return false;
}

}  // namespace

struct TTextFilter::TRegex {
  pcre2_code* code = nullptr;
  ~TRegex() { pcre2_code_free(code); }
};

TTextFilter::TTextFilter(bool aIsFileFilter, bool aIgnoreCase)
    : isFileFilter_(aIsFileFilter), ignoreCase_(aIgnoreCase) {
  Reset();
  CompileRegex(QString());
}

TTextFilter::~TTextFilter() = default;

void TTextFilter::Reset() {
  regExp_ = false;
  mode_ = fmOff;
  mask_ = QStringLiteral("*");
}

void TTextFilter::Assign(const TTextFilter& aFilter) {
  if (&aFilter == this) return;
  regExp_ = aFilter.regExp_;
  mode_ = aFilter.mode_;
  mask_ = aFilter.mask_;
  sep_ = aFilter.sep_;
  if (!CompileRegex(aFilter.regexText_)) CompileRegex(QStringLiteral("."));
}

QString TTextFilter::GetFilter() const { return regExp_ ? regexText_ : mask_; }

QString TTextFilter::GetMatchAll() const { return regExp_ ? QStringLiteral(".") : QStringLiteral("*"); }

bool TTextFilter::CompileRegex(const QString& pattern) {
  QByteArray utf8 = pattern.toUtf8();
  uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | (ignoreCase_ ? PCRE2_CASELESS : 0);
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(utf8.constData()), PCRE2_SIZE(utf8.size()), options,
                                   &error, &offset, nullptr);
  if (!code) return false;
  auto regex = std::make_unique<TRegex>();
  regex->code = code;
  regex_ = std::move(regex);
  regexText_ = pattern;
  return true;
}

void TTextFilter::SetFilter(const QString& value) {
  if (regExp_) {
    if (value.isEmpty()) {
      CompileRegex(QStringLiteral("."));
      return;
    }
    if (!CompileRegex(value)) {
      CompileRegex(QStringLiteral("."));
      throw EFilterError(kIllegalRegex);
    }
    return;
  }
  if (value.isEmpty()) {
    mask_ = QStringLiteral("*");
    return;
  }
  QStringList pieces = value.split(sep_);
  if (isFileFilter_) {
    for (QString& piece : pieces)
      if (ExtractFileExt(piece).isEmpty()) piece += QLatin1String(".*");
  }
  mask_ = pieces.join(sep_);
  for (const QString& piece : pieces) {
    if (IsMalformedMask(piece)) {
      mask_ = QStringLiteral("*");
      throw EFilterError(kIllegalMask);
    }
  }
}

bool TTextFilter::MatchesFilter(const QString& aText) const {
  if (mode_ == fmOff) return true;
  bool result;
  if (regExp_) {
    QByteArray subject = aText.toUtf8();
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(regex_->code, nullptr);
    int rc = pcre2_match(regex_->code, reinterpret_cast<PCRE2_SPTR>(subject.constData()), PCRE2_SIZE(subject.size()), 0,
                         0, data, nullptr);
    pcre2_match_data_free(data);
    // A match error (such as an exhausted match limit) counts as no match.
    result = rc >= 0;
  } else {
    result = MatchesMasks(aText);
  }
  return mode_ == fmExclude ? !result : result;
}

bool TTextFilter::MatchesMasks(const QString& text) const {
  bool r = true;
  if (mask_.isEmpty()) return r;
  QString list = mask_;
  const bool all = list.startsWith(QLatin1Char('+'));
  if (all) list.remove(0, 1);
  qsizetype pos = 0;
  while (pos <= list.size()) {
    qsizetype end = list.indexOf(sep_, pos);
    if (end < 0) end = list.size();
    QString piece = list.mid(pos, end - pos);
    pos = end + 1;
    if (!piece.isEmpty()) {
      const bool negate = piece.startsWith(QLatin1Char('!'));
      if (negate) piece.remove(0, 1);
      // A malformed mask matches nothing, also when negated.
      const bool m = !IsMalformedMask(piece) && MatchPiece(text, piece, isFileFilter_) != negate;
      r = all ? (r && m) : m;
    }
    if (r != all) break;
  }
  return r;
}
