/*
 * Checks loading a shared library and finding its functions by name. Whatever is absent gives a
 * null pointer, and null handles or an empty library name must be tolerated, so callers can treat
 * a library as optional.
 */
#include "platform/dynamic_library.h"

#include <gtest/gtest.h>

namespace {

TEST(DynamicLibrary, OptionalEntryPointsReportAbsence) {
  void* zlib = LoadLibraryQuiet(QStringLiteral("libz.so.1"));
  ASSERT_NE(zlib, nullptr) << "zlib is a dependency of the program";
  using TVersion = const char* (*)();
  auto version = reinterpret_cast<TVersion>(GetEntryPoint(zlib, "zlibVersion"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version()[0], '1');
  EXPECT_EQ(GetEntryPoint(zlib, "NoSuchFunctionHere"), nullptr);
  FreeLibraryQuiet(zlib);

  EXPECT_EQ(LoadLibraryQuiet(QStringLiteral("libno-such-library.so")), nullptr);
  EXPECT_EQ(LoadLibraryQuiet(QString()), nullptr);
  EXPECT_EQ(GetEntryPoint(nullptr, "zlibVersion"), nullptr);
  FreeLibraryQuiet(nullptr);
}

}  // namespace
