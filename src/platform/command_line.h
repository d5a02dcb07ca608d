#pragma once
// Splitting a command line into an argument list without a shell.
// Rules: blanks and tabs separate arguments; a double quote opens a quoted
// section anywhere in an argument, which runs to the next lone double quote;
// inside it "" stands for one double quote. Quoted sections and plain text
// next to each other form one argument, and "" alone is an empty argument.
// Every other character, the backslash, the single quote and "$" included, is
// ordinary: nothing in a command line is expanded or interpreted.
#include <QString>
#include <QStringList>

QStringList SplitCommandLine(const QString& cmdLine);


// The command line that SplitCommandLine turns back into Args: an argument
// that is empty or holds a blank, a tab or a double quote is quoted, its
// quotes doubled; the others stand as they are.
QString JoinCommandLine(const QStringList& args);
