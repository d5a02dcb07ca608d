#pragma once
// Error texts of Windows-style codes and the tests on their low 16 bits.
// Plain functions without state; callable from any thread.
#include <QString>

#include <exception>

// The text of an error code followed by " (0x%.8x)"; for a code without a text
// "Error code = 0x%.8x".
QString SystemErrorMessage(int errorCode);

// What an exception says, followed for a write error that carries a code by
// ". " and that code's SystemErrorMessage.
QString ErrorTextOf(const std::exception& e);

// Our own text for a code, empty when there is none.
QString SystemCodeText(int errorCode);

bool NoError(int code);
bool IsError(int code);
bool IsErrorCode(int code, int value);
