/*
 * Holds the texts, event ids and answer codes of the three tool kinds in one constant table and
 * looks them up by kind.
 */
#include "tools/tool_kinds.h"

#include "foundation/translation.h"

namespace {

// The rows are found by the numeric value of TTaskKind, so their order must follow that of the
// kinds before tkBackup. The clean-up row has null zip titles and an empty password hint because
// it offers neither.
const TToolKindInfo kKinds[] = {
    {N_("Restore files from backup"), N_("Restore on "), 0xC000000F, 1,
     N_("Load restore task"), N_("Save restore task"), N_("Save restore task as new file"), N_("Restore tasks|*.%s"),
     N_("Select directory to which to restore files"), N_("Select directory from which to restore files"),
     N_("Select zip archive for restore"), N_("Select zip archive in root folder for restore"), false,
     N_("Restore files"), N_("Fixed password for restoring encrypted files")},
    {N_("Verify backed-up files"), N_("Verified on "), 0xC0000014, 2,
     N_("Load verify task"), N_("Save verify task"), N_("Save verify task as new file"), N_("Verify tasks|*.%s"),
     N_("Select directory used for verification"), N_("Select directory for verification"),
     N_("Select zip archive for verification"), N_("Select zip archive in root folder for verification"), false,
     N_("Verify files"), N_("Fixed password for verifying encrypted files")},
    {N_("Clean up backup directory"), N_("Cleanup on "), 0xC0000010, 3,
     N_("Load cleanup task"), N_("Save cleanup task"), N_("Save cleanup task as new file"), N_("Cleanup tasks|*.%s"),
     N_("Select backup directory"), N_("Select backup directory"), nullptr, nullptr, true, N_("Delete files"), ""},
};

}  // namespace

// Any kind from tkBackup on gets the restore row instead of reading past the table, which relies
// on no more than three kinds lying before tkBackup.
const TToolKindInfo& ToolKindInfo(TTaskKind kind) { return kKinds[kind < tkBackup ? kind : tkRestore]; }
