/*
 * Checks splitting a command line into arguments and joining arguments back into one. Only double
 * quotes group text, with a doubled quote inside them standing for one; nothing is expanded as a
 * shell would.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

TEST(CommandLine, SplitsByOurQuotingRules) {
  struct Row {
    const char* name;
    const char* line;
    QStringList args;
  };
  const Row rows[] = {
      {"empty", "", {}},
      {"blanks only", " \t ", {}},
      {"plain words", "  prog  a\tb ", {"prog", "a", "b"}},
      {"quoted blank", R"(prog "a b" c)", {"prog", "a b", "c"}},
      {"doubled quote inside", R"("say ""hi""")", {R"(say "hi")"}},
      {"empty quotes give an empty argument", R"(prog "" x)", {"prog", "", "x"}},
      {"quoted part joins plain text", R"(--dir="/tmp/my dir"/sub)", {"--dir=/tmp/my dir/sub"}},
      {"unclosed quote runs to the end", R"(a "b c)", {"a", "b c"}},
      {"shell characters stay literal", R"(echo $HOME `id` ; | > 'x y' a\ b)",
       {"echo", "$HOME", "`id`", ";", "|", ">", "'x", "y'", "a\\", "b"}},
  };
  for (const auto& r : rows) EXPECT_EQ(SplitCommandLine(QString::fromUtf8(r.line)), r.args) << r.name;

  // The lone surrogate that stands for an undecodable byte of a name survives.
  QString raw = QStringLiteral("cat a") + QChar(0xDCFF);
  // Built from a QChar because QString::fromUtf8 would not produce a lone surrogate. Position 4 is
  // just past "cat ", so the second argument is "a" plus the surrogate.
  EXPECT_EQ(SplitCommandLine(raw), (QStringList{QStringLiteral("cat"), raw.mid(4)}));
}

TEST(CommandLine, JoinedArgumentsSplitBackUnchanged) {
  const QStringList cases[] = {
      {},
      {"prog", "a", "b"},
      {"/opt/my prog/run", "", "x"},
      {R"(say "hi")", "\"", "\"\"", "a\tb"},
      {"$(touch x)", "`id`", "a;b", "'q'", "line1\nline2", "cr\rx"},
      {QStringLiteral("n") + QChar(0xDCFF), "%taskname%"},
  };
  for (const QStringList& args : cases) EXPECT_EQ(SplitCommandLine(JoinCommandLine(args)), args) << JoinCommandLine(args).toStdString();
  // Quotes go only where splitting needs them: around the blank in "a b", and for the empty
  // argument, which would otherwise vanish.
  EXPECT_EQ(JoinCommandLine({"prog", "a b", ""}), R"(prog "a b" "")");
}
