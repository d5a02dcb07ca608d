#pragma once
// Error texts of Windows-style codes and the tests on their low 16 bits.
// Plain functions without state; callable from any thread.
#include <QString>

// The text of an error code followed by " (0x%.8x)"; for a code without a text
// "Error code = 0x%.8x".
QString SystemErrorMessage(int errorCode);

// Our own text for a code, empty when there is none.
QString SystemCodeText(int errorCode);

bool NoError(int code);
bool IsError(int code);
bool IsErrorCode(int code, int value);
