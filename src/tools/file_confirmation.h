#pragma once
// How a restore or clean-up run asks which entries of its scan it may act
// on. The window implements it with the confirmation list; a run without a
// user gets THeadlessFileConfirmation. Main thread.
#include <QString>

#include "tools/file_transfer_list.h"

// What the list shows and asks.
enum TConfMode { cmRestore, cmRestoreZip, cmCleanupFiles, cmCleanUpDirs };
// The right-click menu of the file list: none, "Show file", or both
// "Show file" and "Compare file".
enum TContextMode { cmNone, cmView, cmAll };

struct TConfirmRequest {
  TConfMode Mode = cmRestore;
  TContextMode Context = cmNone;
  QString Taskname;  // appended to the title when not empty
  QString Source;    // the base folder shown on top
  QString Dest;      // the destination line
  QString Alter, Typen, Filter;  // the information lines: age, types, filter
  QString CryptPwd;  // for previews of encrypted entries; empty: asked for
  int KeyMode = 0;
  bool ShowEmpty = false;  // ftEmpty entries count as folders
  int Anzahl = 0;          // matching entries the scan counted
};

class FileConfirmation {
 public:
  virtual ~FileConfirmation() = default;
  // True when the user confirmed; the IsSelected flags of List then say
  // what to act on. False leaves the flags as the user clicked them, and the
  // caller does not act on the list.
  virtual bool ConfirmFileSelection(const TConfirmRequest& request, TFileTransferList& list) = 0;
};

// Asks nobody: the selection of the scan stands, and the caller's rule for
// runs without a user decides. False only when the scan found nothing.
class THeadlessFileConfirmation : public FileConfirmation {
 public:
  bool ConfirmFileSelection(const TConfirmRequest& request, TFileTransferList& list) override {
    return request.Anzahl != 0;
  }
};
