#pragma once
// A program a backup task runs before or after the backup.
#include <QString>
#include <cstdint>

// Bits of Wait besides the time limit in bits 0 to 11 (seconds, 0 = no limit).
inline constexpr int32_t kProgShowOutput = 0x1000;
inline constexpr int32_t kProgActive = 0x2000;
inline constexpr int32_t kProgIgnoreTimeout = 0x4000;
inline constexpr int32_t kProgAsAdmin = 0x8000;

// Conditions (ErrorLevel bits of the program after) that skip it or accept any code.
inline constexpr int32_t kPostSkipCancelled = 0x1;
inline constexpr int32_t kPostSkipErrors = 0x2;
inline constexpr int32_t kPostSkipNoFiles = 0x4;
inline constexpr int32_t kPostIgnoreExitCode = 0x8;

struct TExternalProg {
  QString Command;         // program and arguments, with placeholders
  int32_t ErrorLevel = 1;  // before: lowest exit code that is an error; after: condition bits
  int32_t Wait = 0;        // time limit and the kProg* bits
};

// Switched off, no time limit, ErrorLevel = Value.
inline void InitExternalProg(int32_t value, TExternalProg& prog) {
  prog.Command.clear();
  prog.Wait = 0;
  prog.ErrorLevel = value;
}
