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

}  // namespace

struct TTextFilter::TPiece {
  QString Mask;
  // Left out of the list's result (it still ends an any-of list that already matched).
  bool Empty = false;
  bool Negate = false;
  // A malformed mask matches nothing, also when negated.
  bool Malformed = false;
  // A name without extension is matched as "name." by masks ending in "." or ".*",
  // so "*." selects such names and "*.*" or "report.*" include them.
  bool MatchesBare = false;

  bool Matches(const QString& text) const {
    if (Malformed) return false;
    bool m = MatchesMask(text, Mask);
    if (!m && MatchesBare && ExtractFileExt(text).isEmpty()) m = MatchesMask(text + QLatin1Char('.'), Mask);
    return m != Negate;
  }
};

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
  SplitMasks();
}

void TTextFilter::SetSeparator(QChar sep) {
  sep_ = sep;
  SplitMasks();
}

void TTextFilter::SplitMasks() {
  // The list is split once here: a filter checks every name of a walk.
  pieces_.clear();
  QStringView list = mask_;
  all_ = list.startsWith(QLatin1Char('+'));
  if (all_) list = list.mid(1);
  qsizetype pos = 0;
  while (pos <= list.size()) {
    qsizetype end = list.indexOf(sep_, pos);
    if (end < 0) end = list.size();
    QStringView piece = list.mid(pos, end - pos);
    pos = end + 1;
    TPiece p;
    p.Empty = piece.isEmpty();
    p.Negate = piece.startsWith(QLatin1Char('!'));
    p.Mask = (p.Negate ? piece.mid(1) : piece).toString();
    p.Malformed = IsMalformedMask(p.Mask);
    p.MatchesBare = isFileFilter_ && (p.Mask.endsWith(QLatin1Char('.')) || p.Mask.endsWith(QLatin1String(".*")));
    pieces_.push_back(std::move(p));
  }
}

void TTextFilter::Assign(const TTextFilter& aFilter) {
  if (&aFilter == this) return;
  regExp_ = aFilter.regExp_;
  mode_ = aFilter.mode_;
  mask_ = aFilter.mask_;
  sep_ = aFilter.sep_;
  SplitMasks();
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
    SplitMasks();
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
      SplitMasks();
      throw EFilterError(kIllegalMask);
    }
  }
  SplitMasks();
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
  for (const TPiece& piece : pieces_) {
    if (!piece.Empty) {
      const bool m = piece.Matches(text);
      r = all_ ? (r && m) : m;
    }
    if (r != all_) break;
  }
  return r;
}
