#pragma once
// The verify task as data: where the backup lies and its layout, what it is
// compared with, which files, log and mail; its task file ".vfj", the
// window's own settings in the program INI (section "Verify", histories
// "VSource" and "VDestination") and the snapshot that keeps those settings
// while a task file is loaded. The verify window shows and changes it; the
// runs read it. Plain data; the interface thread uses it.
#include <QString>

#include "tools/tool_task.h"

// Verify modes: separated files, zip archives per folder, one zip archive.
enum TVerifyMode : int { vmFiles = 0, vmZipPerDir = 1, vmSingleZip = 2 };

// The window's own settings, taken before a task file is loaded and put back
// when the window closes.
struct TVOptions : TToolOptions {
  QString Source, ZBase, Dest;  // backup location, zip base folder, reference folder
  int RAMode = 0;               // age mode
  int BuMode = vmFiles;         // verify mode
  bool DIgnore = false, FiSuffix = false, SySuffix = false;  // not used by the verify window
  bool Org = true;              // the reference is the source directory
  bool UnPack = true, Decrypt = false;
};

class TVerifyTask : public TToolTask {
 public:
  // Security-copy names from the preferences, both kinds left out; the age
  // date is today.
  explicit TVerifyTask(const TVkSettings& prefs);

  // Source: mode 0 a folder, modes 1 and 2 the path of a zip archive; Dest:
  // the selected reference folder.
  QString ZipBase;      // base folder of a backup with zip archives per folder
  int VerifyMode = vmFiles;
  bool Origin = true;   // "Source directory": the reference comes from the drive folders
  // AgeMode: 0 to 11 (GetAgeLimits); Date for the modes 1, 2 and 11.
  bool UnCompress = true;  // "Examine compressed single files"
  bool NoDecrypt = false;  // "No decryption of *.enc files"
  // Bak and SyncSec: security copies left out of the verification
  // (Selection holds the kinds); Filter on the reference name.
  int VfAction = 0;     // after-action preset of the progress window
  // The snapshot (TToolTask::SaveOptions); putting it back also leaves
  // out both security-copy kinds.
  TVOptions VOptions;

  // Sets the mode as the window does: the zip modes use the selected
  // reference and decrypt ".enc" files; mode 0 cuts the path of an archive
  // (a ".zip" name or an existing file) to its folder.
  void SetVerifyMode(int mode);

  // The window's settings from the program INI (IniName): section "Verify"
  // and the histories; every start begins with the age mode "All", the
  // preference's drive identifier, "Source directory" and no zip base.
  // Remembers the name for SaveToIni.
  void Init(const QString& iniName) override;

  // The ".vfj" file, in the frames of TToolTask::ReadTaskFile and
  // WriteTaskFile.
  bool LoadTaskFile(const QString& fileName) override;
  bool SaveTaskFile(const QString& fileName) override;

 protected:
  void WriteWindowSettings(TUnicodeIniFile& ini) const override;
  void ExchangeSnapshot(bool take) override;
  void SnapshotPutBack() override;

 private:
  void ReadSecNames(const TMemIniFile& ini, const QString& section);
  void WriteSecNames(TMemIniFile& ini, const QString& section) const;
};
