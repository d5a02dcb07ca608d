#pragma once
// How single values of a backup task file are stored. Private to the task file code.
#include <QString>

// Double quotes of a note or a plain command line are stored as "#".
QString QuotesToHash(const QString& s);
QString HashToQuotes(const QString& s);

// Paths and masks are stored in double quotes (inner ones doubled) when they
// hold a blank, and when they start with a quote so that it survives reading.
QString QuoteStoredText(const QString& s);
// Removes enclosing quotes; other texts stay as they are.
QString UnquoteStoredText(const QString& s);

// Section "Dir" + three digits.
QString DirSectionName(int index);
// Prefix + three digits.
QString NumberedKey(const QString& prefix, int index);
