#pragma once
// The version resource of our own programs: an ELF section ".vkversion" holding lines
// "Key=Value" (CompanyName, FileDescription, FileVersion, InternalName,
// LegalCopyright, Comments). Every program that reads version resources carries its
// own, made from the build's version. Thread-safe.
#include <QByteArray>
#include <QString>

inline constexpr char kVersionSectionName[] = ".vkversion";

// The raw section of the ELF file FileName; false when the file cannot be read, is no
// ELF file or has no such section.
bool ReadVersionResource(const QString& fileName, QByteArray& block);
