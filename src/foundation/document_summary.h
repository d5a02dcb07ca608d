#pragma once
// Document summaries (property sets kept beside a file) have no counterpart on
// Linux file systems: a file has none, and copying one succeeds doing nothing.
#include <QString>
#include <QUuid>
#include <cstdint>
#include <vector>

struct TFileProperty {
  uint32_t PropId = 0;
  uint8_t PropVariant[16] = {};
};
using TFilePropertyArray = std::vector<TFileProperty>;

struct TFilePropertySet {
  QUuid FormatId;
  TFilePropertyArray PropArray;
};
using TFileSummary = std::vector<TFilePropertySet>;

// Result codes are COM-style: 0 = success.
int ReadFileSummary(const QString& fileName, TFileSummary& summary);
int WriteFileSummary(const QString& fileName, const TFileSummary& summary);
int CopyFileSummary(const QString& source, const QString& dest);
