#pragma once
// Runs a helper program that may ask questions on its standard output (such
// as "Password: ") and answers them on its standard input, so secrets never
// appear on a command line. For system tools we drive (gio, mount), not for
// the user's external programs. Blocks the calling thread; any thread.
#include <QByteArray>
#include <QStringList>
#include <functional>
#include <optional>

struct TPromptProcessResult {
  bool Started = false;   // false: the program could not be started (StartError holds errno)
  int StartError = 0;
  bool TimedOut = false;  // killed after the time-out
  int ExitCode = -1;      // -1 when it ended by a signal
  QByteArray Output;      // standard output, prompts included
  QByteArray Errors;      // standard error
};

// Called with the text of an unanswered prompt (the output after the last
// line break, once it ends in ": "); returns the answer without line break,
// or nothing to close standard input (the program then sees end of file).
using TPromptAnswer = std::function<std::optional<QByteArray>(const QByteArray& prompt)>;

// Argv[0] is looked up in PATH. Standard input is closed at once when Answer is empty.
TPromptProcessResult RunPromptProcess(const QStringList& argv, const TPromptAnswer& answer, int timeoutMs);
