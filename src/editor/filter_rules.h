#pragma once
// The rules of the text filter dialog: which controls a choice enables, the
// "+" of an AND list, the match-all text that follows the kind of expression,
// the expressions as a list, the check before OK and the history of filter
// texts (at most 15, newest first) in a section of the program INI. Plain
// data; one thread.
#include <QString>
#include <QStringList>

#include "foundation/history_list.h"
#include "foundation/text_filter.h"

constexpr int kFilterHistoryCount = 15;

class TFilterRules {
 public:
  TFilterRules();

  // The filter's text, mode and kind; the text goes to the top of the history.
  void Load(const TTextFilter& filter);

  TFilterMode Mode() const { return mode_; }
  // "All" turns regular expressions off and shows the mask that matches all.
  void SetMode(TFilterMode mode);
  const QString& Text() const { return text_; }
  // A typed text or a chosen history entry: the AND choice follows its "+".
  void SetText(const QString& text);
  bool Regular() const { return regular_; }
  // Checking turns a text "*" (or a file filter's "*.*") into ".",
  // unchecking "." into "*".
  void SetRegular(bool regular);
  bool AndEval() const { return and_; }
  // AND puts "+" in front of the text, OR removes it.
  void SetAndEval(bool andEval);

  bool TextEnabled() const { return mode_ != fmOff; }
  bool RegularEnabled() const { return mode_ != fmOff; }
  // The list editor works on masks only; the AND/OR choice goes with it.
  bool EditListEnabled() const { return !regular_; }
  bool EvalVisible() const { return EditListEnabled(); }

  // The text without its "+", split at "|".
  QStringList Expressions() const;
  // The entries joined by "|", with "+" for AND.
  void SetExpressions(const QStringList& expressions);

  // OK: stores mode, kind and text into Filter; a regular expression only
  // when RegularShown. An empty text becomes the match-all text. Unless the
  // mode is off the text is checked first: a refused text leaves Filter as
  // it was and answers false with Error set.
  bool Store(TTextFilter& filter, bool regularShown, QString& error);
  // "Invalid filter mask!\nShould resemble %s or %s", translated, with the
  // examples of the kind.
  static QString InvalidFilterText(bool regular);

  THistoryList& History() { return history_; }
  const QStringList& HistoryEntries() const { return history_.Strings(); }
  // Remembers the file and section; loads the history when both are set.
  void LoadHistory(const QString& iniName, const QString& section);
  // Writes the history back where it was loaded from; nothing without both.
  void SaveHistory() const;

 private:
  TFilterMode mode_ = fmOff;
  QString text_;
  bool regular_ = false;
  bool and_ = false;
  THistoryList history_;
  QString iniName_, section_;
};
