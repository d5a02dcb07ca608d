#pragma once
// Optional entry points: libraries loaded on demand, functions looked up by name, and
// absence reported as nullptr instead of a failure. Thread-safe.
#include <QString>

// dlopen (RTLD_NOW | RTLD_LOCAL) without messages; nullptr when the library is missing.
// ErrorMode is accepted for the callers' sake; nothing here shows dialogs.
void* LoadLibraryQuiet(const QString& name, unsigned errorMode = 0);
// The function Name of Library; nullptr when it is missing or Library is null.
void* GetEntryPoint(void* library, const char* name);
void FreeLibraryQuiet(void* library);
