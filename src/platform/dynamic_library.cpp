/*
 * Wraps dlopen, dlsym and dlclose, passing over empty names and null handles.
 */
#include "platform/dynamic_library.h"

#include <dlfcn.h>

#include "platform/name_codec.h"

void* LoadLibraryQuiet(const QString& name, unsigned /*errorMode*/) {
  if (name.isEmpty()) return nullptr;
  // RTLD_NOW makes an unresolved symbol fail the load, not a later call.
  return ::dlopen(EncodeFileName(name).constData(), RTLD_NOW | RTLD_LOCAL);
}

void* GetEntryPoint(void* library, const char* name) { return library ? ::dlsym(library, name) : nullptr; }

void FreeLibraryQuiet(void* library) {
  if (library) ::dlclose(library);
}
