#pragma once
// The overlap rule of a local destination and the source entries, one rule
// for the editor's checks and the run. Looks at the file system only to
// resolve links.
#include <QString>
#include <memory>
#include <vector>

#include "task/extension_list.h"
#include "task/task_settings.h"

// True when the local destination Dest and a source entry overlap: an entry
// lies in or below Dest (allowed for the layouts 0 and 4, which give every
// copy a folder or archive of its own), or Dest lies in or below an entry
// that reads more than its chosen files, unless the entry's walk leaves Dest
// out (a folder without subfolders, or a subfolder excluded by name or mask on
// Dest's way). Links in the existing part of each path are resolved, so
// another name for the same folder overlaps too. Source, when given, receives
// the overlapping entry's folder.
bool DestOverlapsSource(const TTaskSettings& task, const std::vector<std::unique_ptr<TExtensionList>>& sources,
                        const QString& dest, QString* source = nullptr);
