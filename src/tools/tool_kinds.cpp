#include "tools/tool_kinds.h"

#include "foundation/path_utils.h"
#include "foundation/translation.h"

namespace {

const TToolKindInfo kKinds[] = {
    {"rsj", N_("Restore task"), N_("Restore files from backup"), "RIC", u'R', N_("Restore on "), 0xC000000F, 1,
     N_("Load restore task"), N_("Save restore task"), N_("Save restore task as new file"), N_("Restore tasks|*.%s"),
     N_("Select directory to which to restore files"), N_("Select directory from which to restore files"),
     N_("Select zip archive for restore"), N_("Select zip archive in root folder for restore"), false,
     N_("Restore files"), N_("Fixed password for restoring encrypted files"), "vk-restore.html"},
    {"vfj", N_("Verify task"), N_("Verify backed-up files"), "VIC", u'V', N_("Verified on "), 0xC0000014, 2,
     N_("Load verify task"), N_("Save verify task"), N_("Save verify task as new file"), N_("Verify tasks|*.%s"),
     N_("Select directory used for verification"), N_("Select directory for verification"),
     N_("Select zip archive for verification"), N_("Select zip archive in root folder for verification"), false,
     N_("Verify files"), N_("Fixed password for verifying encrypted files"), "vk-verify.html"},
    {"cuj", N_("Cleanup task"), N_("Clean up backup directory"), "CIC", u'C', N_("Cleanup on "), 0xC0000010, 3,
     N_("Load cleanup task"), N_("Save cleanup task"), N_("Save cleanup task as new file"), N_("Cleanup tasks|*.%s"),
     N_("Select backup directory"), N_("Select backup directory"), nullptr, nullptr, true, N_("Delete files"), "",
     "vk-clean.html"},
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
