#pragma once
// The message id behind a text shown in the language in use, so that a
// window built with translated texts can be translated again into another
// language. Thread-safe.
#include <QString>

// The message id whose translation in Domain was Text when a lookup
// (DGetText) last gave it; Text itself when none did.
QString SourceText(const QString& domain, const QString& text);
