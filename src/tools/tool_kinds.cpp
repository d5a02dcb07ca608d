#include "tools/tool_kinds.h"

#include "foundation/path_utils.h"
#include "foundation/translation.h"

namespace {

const TToolKindInfo kKinds[] = {
    {"rsj", N_("Restore task"), N_("Restore files from backup"), "RIC", u'R', N_("Restore on "), 0xC000000F, 1},
    {"vfj", N_("Verify task"), N_("Verify backed-up files"), "VIC", u'V', N_("Verified on "), 0xC0000014, 2},
    {"cuj", N_("Cleanup task"), N_("Clean up backup directory"), "CIC", u'C', N_("Cleanup on "), 0xC0000010, 3},
};

}  // namespace

const TToolKindInfo& ToolKindInfo(TToolKind kind) { return kKinds[kind]; }

bool ToolKindOfFile(const QString& fileName, TToolKind& kind) {
  const QString ext = ExtractFileExt(fileName);
  for (TToolKind k : {tkRestore, tkVerify, tkCleanup}) {
    if (ext.compare(QLatin1Char('.') + QLatin1String(kKinds[k].Extension), Qt::CaseInsensitive) == 0) {
      kind = k;
      return true;
    }
  }
  return false;
}
