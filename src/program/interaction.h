#pragma once
// How the status window of a run behaves, and so whether problems may be asked about.
enum TInteraction { iaPrompt, iaDelay, iaQuiet, iaErrorPrompt, iaQuietError, iaNone };

// Problems are asked about or shown in a message window.
inline bool PromptsOnError(TInteraction mode) {
  return mode == iaPrompt || mode == iaErrorPrompt || mode == iaQuietError;
}

// No windows at all.
inline bool IsQuietMode(TInteraction mode) { return mode == iaQuiet || mode == iaQuietError; }
