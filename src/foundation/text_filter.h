#pragma once
// TTextFilter: decides whether a name or a text passes a filter the user typed.
// A filter is either a list of wildcard masks or one regular expression (PCRE2,
// UTF-8, caseless when created so).
//
// Mask list: pieces separated by Separator ("|"); empty pieces are skipped. A "+"
// as the very first character makes it an AND list (every mask must match),
// otherwise any matching mask passes. A "!" before a mask negates it. Masks use
// "*", "?" and [sets], case-insensitively. A file filter completes masks without
// extension with ".*" and, as on Windows, lets a mask ending in "." or ".*" match
// a name that has no extension.
//
// One object is not safe for concurrent writes; MatchesFilter may be called from
// several threads at once while nobody changes the filter.
#include <QChar>
#include <QString>
#include <memory>
#include <stdexcept>
#include <vector>

enum TFilterMode { fmOff, fmInclude, fmExclude };

// Raised for a filter that is not legal; what() is the text for the user.
class EFilterError : public std::runtime_error {
 public:
  explicit EFilterError(const QString& errString) : std::runtime_error(errString.toStdString()) {}
  QString Message() const { return QString::fromUtf8(what()); }
};

class TTextFilter {
 public:
  TTextFilter(bool aIsFileFilter, bool aIgnoreCase);
  ~TTextFilter();
  TTextFilter(const TTextFilter&) = delete;
  TTextFilter& operator=(const TTextFilter&) = delete;

  // Mask mode, fmOff, mask list "*"; the regular expression is kept.
  void Reset();
  // Copies mode, kind, mask list, separator and regular expression; the file-filter
  // flag and the case option stay those given at creation.
  void Assign(const TTextFilter& aFilter);

  // The regular expression when Regular, else the mask list.
  QString GetFilter() const;
  // Sets the regular expression (Regular) or the mask list. An empty value gives
  // the match-everything filter. Raises EFilterError "Illegal regular expression!"
  // or "Illegal mask!" and then holds the match-everything filter.
  void SetFilter(const QString& value);

  TFilterMode GetMode() const { return mode_; }
  void SetMode(TFilterMode mode) { mode_ = mode; }
  bool GetRegular() const { return regExp_; }
  void SetRegular(bool regular) { regExp_ = regular; }
  QChar GetSeparator() const { return sep_; }
  void SetSeparator(QChar sep);
  // The filter text that matches everything: "." or "*".
  QString GetMatchAll() const;
  bool IsFileFilter() const { return isFileFilter_; }

  // fmOff: true. fmInclude: whether the text matches; fmExclude: the opposite.
  // A regular expression matches anywhere in the text.
  bool MatchesFilter(const QString& aText) const;

 private:
  struct TRegex;
  struct TPiece;
  // Splits the mask list into pieces_ (after each change of mask_ or sep_).
  void SplitMasks();

  // Compiles Pattern; false when it is not a legal expression (nothing changed then).
  bool CompileRegex(const QString& pattern);
  bool MatchesMasks(const QString& text) const;

  bool regExp_ = false;
  bool isFileFilter_;
  bool ignoreCase_;
  TFilterMode mode_ = fmOff;
  QString mask_;
  QChar sep_ = u'|';
  // mask_ split at sep_; all_: it starts with "+" (every piece must match).
  std::vector<TPiece> pieces_;
  bool all_ = false;
  QString regexText_;
  std::unique_ptr<TRegex> regex_;
};
