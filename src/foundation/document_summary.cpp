/*
 * Reading clears the caller's summary and every call returns 0, so a copy passes an empty summary
 * along.
 */
#include "foundation/document_summary.h"

int ReadFileSummary(const QString&, TFileSummary& summary) {
  summary.clear();
  return 0;
}

int WriteFileSummary(const QString&, const TFileSummary&) { return 0; }

int CopyFileSummary(const QString& source, const QString& dest) {
  TFileSummary summary;
  int r = ReadFileSummary(source, summary);
  return r != 0 ? r : WriteFileSummary(dest, summary);
}
