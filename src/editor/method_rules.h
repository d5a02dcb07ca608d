#pragma once
// The rules of the editor's destination, layout and backup-mode controls:
// which controls of the task pages are enabled, shown and checked for a task
// and the facts about its destination. The task records hold the checked
// states, so a box that a rule unchecks is cleared in the task. No I/O: the
// window gathers the facts and applies the result. Any thread.
#include <QString>
#include <cstdint>

#include "editor/processing_rules.h"
#include "task/task_settings.h"

class TBackupTask;

// What the window found out about the destination and the sources.
struct TDestFacts {
  bool KindKnown = false;       // the local destination's file system could be read
  bool PosixCapable = false;    // it keeps owner, mode bits and extended attributes (ext4, btrfs, xfs, ...)
  bool Remote = false;          // a network file system or share
  bool TrashUsable = false;     // a Trash takes files from it
  bool SnapshotUsable = false;  // all sources on one btrfs subvolume, and the program runs as root
};

// Enabled and shown states of the controls the rules decide.
struct TTaskControls {
  int BuModeIndex = 0;  // "Update", "Full (new)", "Differential", "Incremental"
  bool BuModeEnabled = true;
  bool SyncGroupEnabled = true;  // the sync mode box of "Synchronize backup directory"
  bool SyncWhenEnabled = true;   // "Before backup", "After backup"
  bool SyncRecycleEnabled = true;
  bool KeepBakEnabled = true, BakNameEnabled = false;
  bool KeepSyncEnabled = true, SyncNameEnabled = false;
  bool ReplModeVisible = true;  // "Illegal characters in filenames"
  bool ZipCompressVisible = false;
  bool DriveIdVisible = true;
  bool VerifyEnabled = true, DelDirEnabled = true;
  bool CreationTimeEnabled = true, NoAttributesVisible = true;
  bool CopySummaryEnabled = false, AltStreamsEnabled = true, CopyPermsEnabled = true;
  bool SourceDeleteEnabled = true, UseVssEnabled = false;
  bool CryptEnabled = true;  // the controls of the encryption panel
  bool ZipNameVisible = false, ZipNameEnabled = true;
  bool ArchBoxesEnabled = true, ResArchivVisible = false, OnlyArchVisible = true, CompareVisible = true;
  bool PreviewVisible = false;  // "Show all files to be backed up ..." and its kin
  bool FollowJunctionEnabled = true;
  TProcessingControls Processing;  // compression and encryption
};

// The backup mode the mode box shows for Mode: bit 1 "Use", bit 0 "Reset"
// while the destination is emptied, else "Update".
int BackupModeIndex(const TTaskMode& mode);
// A mode chosen in the box: "Use" := bit 1, "Reset" := bit 0, emptied unless "Update".
void SetBackupMode(TTaskMode& mode, int index);
// "Use" of the archive bit; unchecking it also unchecks "Reset" and "Only
// files with archive bit set".
void SetUseArchive(TTaskMode& mode, bool on);
// Switches synchronisation off with what belongs to it.
void SyncOff(TTaskSync& sync);
// After reading a task: a mode of layouts 0 to 3 that empties the destination
// keeps that only with an archive box on, and then synchronisation is off.
void ShowBackupMode(TTaskSettings& task);

// The mode box is fixed for zip layouts ("Full (new)") and for layout 2 with
// more than one source entry ("Update").
bool BackupModeLocked(const TTaskDestination& dest, int entries);
// The layout Dest.DestMode was chosen: a layout the sources do not fit (its
// error is shown through the task) falls back to 0, or to 6 on the zip page;
// a locked mode turns synchronisation off; junction paths only for 0 and 6 on
// a local destination; security copies only where the layout keeps them.
void ApplyDestMode(TBackupTask& task);

// The states of every control the rules decide, clearing what they uncheck
// in Task and moving the layout-5 name in and out of UserZipName.
TTaskControls UpdateTaskControls(TTaskSettings& task, int entries, const TDestFacts& facts);

// The smallest maximum size of a zip archive.
constexpr int64_t kMinZipSize = 65536;
// A maximum size from the box: Unlimited (its first item, any case) is 0, else
// a byte size ("64 KiB", "2G", ...) of at least kMinZipSize. False, Size 0,
// for anything else.
bool ParseMaxZipSize(const QString& text, const QString& unlimited, int64_t& size);

// Text with Word inserted at Caret (at the end when Caret is negative or
// beyond it).
QString InsertAtCaret(const QString& text, const QString& word, int caret);
// "%volume%" in any case: the placeholder that needs a common source volume.
bool IsVolumePlaceholder(const QString& word);
