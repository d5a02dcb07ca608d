/*
 * Holds a text filter while it is being edited, apart from the filter object itself. Load copies
 * the filter in, the setters keep the text and its flags consistent with each other, and Store
 * checks the result before writing it back. A leading "+" in the text marks AND evaluation and "|"
 * separates the expressions.
 */
#include "editor/filter_rules.h"

#include "foundation/format.h"
#include "foundation/translation.h"

namespace {

const QChar kAnd = u'+';
const QChar kSeparator = u'|';

QString MatchAllOf(bool regular) { return regular ? QStringLiteral(".") : QStringLiteral("*"); }

}  // namespace

TFilterRules::TFilterRules() { history_.SetMaxLen(kFilterHistoryCount); }

void TFilterRules::Load(const TTextFilter& filter) {
  text_ = filter.GetFilter();
  and_ = text_.startsWith(kAnd);
  regular_ = filter.GetRegular();
  mode_ = filter.GetMode();
  // Recorded before SetMode can replace the text, so the expression of a switched-off filter stays
  // in the history.
  history_.AddString(text_);
  if (mode_ == fmOff) SetMode(fmOff);
}

// Only switching off resets the text and the regular flag; other modes leave both alone.
void TFilterRules::SetMode(TFilterMode mode) {
  mode_ = mode;
  if (mode_ != fmOff) return;
  regular_ = false;
  text_ = MatchAllOf(false);
}

void TFilterRules::SetText(const QString& text) {
  text_ = text;
  and_ = text_.startsWith(kAnd);
}

// Only the match-all text is translated, "*" to "." and back; other expressions are left as typed.
void TFilterRules::SetRegular(bool regular) {
  // A file filter keeps the mask "*" as "*.*".
  if (regular && (text_ == MatchAllOf(false) || text_ == QStringLiteral("*.*"))) text_ = MatchAllOf(true);
  else if (!regular && text_ == MatchAllOf(true)) text_ = MatchAllOf(false);
  regular_ = regular;
}

// Switching on turns "a|b" into "+a|b", and switching off removes the sign again; a sign already
// there is not doubled.
void TFilterRules::SetAndEval(bool andEval) {
  and_ = andEval;
  if (and_ && !text_.startsWith(kAnd)) text_.prepend(kAnd);
  else if (!and_ && text_.startsWith(kAnd)) text_.remove(0, 1);
}

QStringList TFilterRules::Expressions() const {
  const QString list = text_.startsWith(kAnd) ? text_.mid(1) : text_;
  // Splitting an empty text would give one empty expression instead of none.
  if (list.isEmpty()) return {};
  return list.split(kSeparator);
}

void TFilterRules::SetExpressions(const QStringList& expressions) {
  text_ = expressions.join(kSeparator);
  if (and_) text_.prepend(kAnd);
}

bool TFilterRules::Store(TTextFilter& filter, bool regularShown, QString& error) {
  bool regular = false;
  // An empty text becomes "*", which is a mask and no regular expression, so regular stays false
  // here.
  if (text_.isEmpty()) text_ = MatchAllOf(false);
  else regular = regularShown && regular_;
  if (mode_ != fmOff) {
    // Checked on a copy: a refused text must not wipe the caller's filter.
    TTextFilter probe(filter.IsFileFilter(), true);
    probe.SetSeparator(filter.GetSeparator());
    probe.SetRegular(regular);
    try {
      probe.SetFilter(text_);
    } catch (const EFilterError&) {
      error = InvalidFilterText(regular);
      return false;
    }
    filter.SetRegular(regular);
    filter.SetFilter(text_);
    history_.AddString(text_);
  } else {
    // A switched-off filter keeps its own text; only the regular flag and the mode are stored.
    filter.SetRegular(regular);
  }
  filter.SetMode(mode_);
  return true;
}

QString TFilterRules::InvalidFilterText(bool regular) {
  const QString text = DGetText(QString::fromLatin1(kDialogsTextDomain),
                                QString::fromUtf8(DN_("Invalid filter mask!\nShould resemble %s or %s")));
  if (regular) return Format(text, {QStringLiteral("\\D"), QStringLiteral("A+[bc].")});
  return Format(text, {QStringLiteral("*"), QStringLiteral("[ab]*")});
}

void TFilterRules::LoadHistory(const QString& iniName, const QString& section) {
  iniName_ = iniName;
  section_ = section;
  if (iniName_.isEmpty() || section_.isEmpty()) return;
  const QStringList current = history_.Strings();
  history_.LoadFromIni(iniName_, section_);
  // The entries held before loading are added again from last to first, so the first of them is
  // added last.
  for (auto it = current.crbegin(); it != current.crend(); ++it) history_.AddString(*it);
}

// Does nothing until LoadHistory has supplied both names.
void TFilterRules::SaveHistory() const {
  if (!iniName_.isEmpty() && !section_.isEmpty()) history_.SaveToIni(iniName_, section_, true);
}
