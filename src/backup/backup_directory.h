#pragma once
// The walk over one source entry: each folder's links and selection, its
// destination folder (or its entry in the run's zip archive, or a zip archive
// of its own), its subfolders first, then each file compared with the
// destination and handed to a copy worker (plain, gzip, encrypted or a zip
// per file) or added to the archive, and the folder's attributes and times at
// its end. Every copy is written under a temporary name and takes its final
// name only when complete; the replaced file becomes a security copy or goes,
// and the other processed forms of a file go only after the new one is in
// place. Main thread.
#include <QHash>
#include <QSet>
#include <QString>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "backup/name_claims.h"
#include "backup/sync_local.h"
#include "engine/name_batches.h"
#include "foundation/file_info.h"
#include "foundation/file_time.h"
#include "platform/file_attributes.h"
#include "platform/file_find.h"
#include "run/run_result.h"
#include "task/file_selection.h"

class TBackupArchive;
class TBackupRunState;
class TConfinedTree;
class TCopyThread;
class TExtensionList;
class TFolderScope;

class TDirBackup {
 public:
  // Run and Entry must outlive the walk.
  TDirBackup(TBackupRunState& run, const TExtensionList& entry);
  ~TDirBackup();

  // Backs up SourceBase/SubDir into DestBase/SubDir and everything below
  // (SubDir's names in their destination form there). RealParent: the real
  // folder the walk came through (empty at the root). LinkRoot: SourceBase is
  // the target of a followed link, backed up as a folder of the walk.
  void BackupDirectory(const QString& sourceBase, const QString& destBase, const QString& subDir,
                       const QString& realParent, const TFileTimestamps& timestamps, int dirAttr, bool selected,
                       bool linkRoot = false);

 private:
  // BackupDirectory's walk of one folder; the outermost call names the copies after it.
  void WalkDirectory(const QString& sourceBase, const QString& destBase, const QString& subDir,
                     const QString& realParent, const TFileTimestamps& timestamps, int dirAttr, bool selected,
                     bool linkRoot);
  // The copy of one file, from the decision to its evaluation.
  struct TCopyProps {
    QString SName;   // the source file
    QString RName;   // what the worker reads (the snapshot's copy)
    QString DName;   // the destination without the processing extension
    QString EName;   // the destination with it
    QString TName;   // what the worker writes
    QString DDir;    // the destination folder
    QString Rel;     // the source below the entry's root
    QString ErrMsg;  // detail of a failure
    TFileInfo SInfo;
    TFileTimestamps Timestamps;
    bool DExist = false;      // the destination existed
    bool Compressed = false;
    bool PropsOnOpen = false; // the worker sets times and attributes before naming the copy
    TDateTime LwTime = 0;     // last write of the replaced destination file
    int CRatio = -1;          // compression per mille, -1 unknown
    // The source's archive mark before the worker read it (with ArchBit):
    // a change from then on keeps the bit set.
    bool Marked = false;
    int MarkCode = 0;         // reading the mark failed
    TArchiveMark Mark;
  };

  struct TWalkFolder;
  // With FollowJunctions (layout 0, a local destination, an absolute target):
  // the followed link folder F leaves a link file at its destination (unless
  // links are ignored) and its target is backed up where it lives, below the
  // drive folder of the target. False when the link is walked as a folder instead.
  bool FollowLink(const TWalkFolder& f, const QString& target, int kind);
  // The text a link file holds for the link folder LinkDir: its own link text.
  static QString LinkText(const QString& linkDir, const QString& target);
  // A confined tree at Root, opened through the link Link the task follows;
  // null (the error logged and counted) when it cannot be opened.
  std::shared_ptr<const TConfinedTree> OpenLinkTree(const QString& root, const QString& link);
  // The tree FollowLink opened for the walk of the link's target.
  std::shared_ptr<const TConfinedTree> linkTree_;
  // One file that passed the selection: compare, decide, copy. False when the
  // folder's file scan must end.
  bool BackupFile(const QString& sourceDir, const QString& destDir, const QString& subDir, const TSearchRec& sr,
                  const TFileInfo& info, const TFileTimestamps& timestamps, bool& dirMade);
  // What the comparison of a file with its destination found.
  struct TFileCompare {
    TFileInfo Dest;   // the destination file, when there
    int Status = 0;   // 0 not present, 1 times, 3 sizes, 4 archive bit
    int Reason = 1;   // 1 up to date, 4 FAT limit, 5 attributes differ
    bool Copy = true;
    int64_t DestSize = -1;     // the copy's original size, once read (-1: not read, or unreadable)
    bool SizeDiffers = false;  // copied because its size is not its source's
    // The texts of the detailed log lines, made only for a log that takes them.
    bool Detail = false;
    QString AttrText, SrcDate;
  };
  // The file of P against its destination EName: DExist, LwTime and the
  // verdict. FileName: the source file's name.
  void CompareWithDest(TCopyProps& p, const QString& sourceDir, const QString& fileName, const QString& ext,
                       TFileCompare& v);
  // The copy the comparison asked for: its folder made, room for it, its
  // worker started ahead or waited for. The file is counted unless its copy
  // runs ahead or its folder could not be made. False when the folder's file
  // scan must end.
  bool CopyToDest(TCopyProps& p, const QString& fileName, const TFileCompare& v, bool ahead, bool& dirMade);
  // A file the comparison left: its attributes set, or the line that says why.
  void SkipUncopied(const TCopyProps& p, const TFileCompare& v);
  // The file added to the zip archive of the layout. False when the scan must end.
  bool ZipFile(TCopyProps& p);
  // Waits for the worker and puts the copy in place: 2 copied, 3 destination
  // full, else the engine code word (291 not renamed, 294 old file not
  // deleted, 512 an option failed).
  int CopyLocalFile(TCopyProps& p, std::unique_ptr<TCopyThread>& worker);
  // The same after the wait, for the worker's result code word E.
  int PlaceLocalCopy(TCopyProps& p, int e);
  // The line that says P's copy is dated now (its time was in the future or
  // invalid), where the run checks times; Changed: its source changed while read.
  void LogDatedNow(const TCopyProps& p, bool changed);
  // Copies P with a worker of its own until HandleCopyResult no longer asks
  // for another try (a new medium); its last answer.
  int CopyLocalUntilHandled(TCopyProps& p, const QString& fileName, uint16_t options, unsigned modeMask);
  // The progress view's prompt and step for the file of P.
  void ShowFile(const TCopyProps& p);
  // Whether the worker sets the times and attributes of P's copy on the open
  // file before it names it: a new plain copy, which nothing else sets by
  // its name (streams, summary, permissions, a cleared archive bit, a
  // verification that reads it back, a log that names each change).
  bool PropsOnOpenCopy(const TCopyProps& p) const;
  // The times P's copy takes: a copy of a file that changed while it was
  // read looks older than its source, by more than the comparison allows,
  // so that the next run copies it again.
  TFileTimestamps CopyTimes(const TCopyProps& p, bool changed) const;
  // A worker for the plain local copy of P, configured, not started.
  // Report: it reports its progress to the run.
  std::unique_ptr<TCopyThread> MakeLocalWorker(const TCopyProps& p, const QString& fileName, uint16_t options,
                                               unsigned modeMask, bool report) const;

  // A small new file (one block of the task's buffer, at most
  // kCopyAheadMaxSize) is copied while the walk goes on to the next files: up
  // to copiesAhead_ workers and kCopyAheadBytes run at once, and each is waited for, put in place,
  // logged and counted in the order the files came, before the folder ends or
  // anything else is copied or decided there. One started before a cancel and
  // not done by then goes as if it had never been started.
  struct TCopyAhead {
    TCopyProps P;
    std::unique_ptr<TCopyThread> Worker;
    QString FileName;
    uint16_t Options = 0;
    unsigned ModeMask = 0;
    bool Cancelled = false;
    TCopyAhead() = default;
    TCopyAhead(TCopyAhead&&) = default;
    TCopyAhead& operator=(TCopyAhead&&) = default;
    // A worker still running is given up (the run is failing).
    ~TCopyAhead();
  };
  static constexpr size_t kCopiesAhead = 16;
  // Descriptors a copy ahead holds (source, copy, their folders), and those
  // kept for everything else the walk opens besides the batches of names.
  static constexpr size_t kFilesPerCopyAhead = 4;
  static constexpr size_t kFilesBesideCopiesAhead = 32;
  // As many as the descriptors left allow, up to kCopiesAhead; none at all
  // under a low limit, where each file is copied in turn.
  size_t copiesAhead_ = 0;
  static constexpr int64_t kCopyAheadMaxSize = int64_t(1) << 20;
  // Bytes of the files in flight at most (their workers' buffers).
  static constexpr int64_t kCopyAheadBytes = int64_t(2) << 20;
  // Whether the copy of P may run ahead of the walk.
  bool MayCopyAhead(const TCopyProps& p) const;
  // HandleCopyResult for Result of P's copy, copying again while it asks, and
  // the file counted; false when the walk must end.
  bool FinishCopy(TCopyProps& p, int result, const QString& fileName, uint16_t options, unsigned modeMask);
  // Completes the oldest copy started ahead; false when the walk must end.
  bool CompleteCopyAhead();
  // Completes every copy started ahead; false when the walk must end (the
  // copies after the one that ended it are cancelled and go as never started).
  bool FinishCopiesAhead();
  // EveryoneMayPass(Dir) for the walk's folders: a folder below the last
  // one asked costs one status call.
  bool MayPass(const QString& dir);
  std::vector<std::pair<QString, bool>> passChain_;
  // A source or destination folder a walked folder holds open while the
  // folders below it are walked; at most kHeldFolders at once (one
  // descriptor each).
  struct THeldFolder {
    TDirBackup& Walk;
    std::unique_ptr<TFolderScope> Scope;
    void Open(const QString& folder);
    ~THeldFolder();
  };
  static constexpr int kHeldFolders = 64;
  int heldFolders_ = 0;
  // True when a copy started ahead, or one waiting for its name, goes to Path.
  bool CopyAheadTo(const QString& path) const;
  // Moves the file that the copy replaces aside as a security copy.
  void KeepSecurityCopy(const TCopyProps& p);
  // Counters, log lines and the run's decisions for a result of a copy:
  // 1 the walk ends (destination full), 2 a new medium, copy again, 0 go on.
  int HandleCopyResult(int result, TCopyProps& p);
  // FTP destinations with layouts 0 to 3 (ftp_backup_directory.cpp): the
  // client is moved into the remote folder of SubDir (created when missing)
  // and back when Scope ends. False when the folder cannot be entered (it is
  // not usable); a lost connection also stops the run.
  struct TFtpFolderScope {
    TDirBackup* Walk = nullptr;  // set once the folder was entered below the root
    QString Saved;               // the remote folder current before
    ~TFtpFolderScope();
  };
  bool EnterFtpFolder(const QString& subDir, TFtpFolderScope& scope);
  // Reads the remote folder's listing before its files; false stops the run.
  bool ReadFtpListing();
  // One selected file against its server copy: compare, upload under a
  // temporary name, read back, put in place, set the time. False when the
  // folder's file scan must end.
  // Name: the converted file name; Ext: its processing extension.
  bool FtpFile(TCopyProps& p, const QString& name, const QString& ext);
  // The upload with one retry after a closed connection: the engine code word
  // handed to HandleCopyResult (2 copied).
  int UploadFtpFile(TCopyProps& p);
  // The replaced server file becomes version 1 of its security copies; false
  // when it could not be moved aside.
  bool KeepFtpSecurityCopy(const TCopyProps& p);
  // The description of a link, uploaded beside where its copy would be.
  void WriteFtpLinkInfo(const QString& subDir, const QString& target, int kind);

  // One folder of the walk, handed from one of its steps to the next.
  struct TWalkFolder {
    QString SourceBase, DestBase, SubDir;
    QString SourceDir;   // with a trailing delimiter
    QString DestDir;
    QString RealParent;  // as BackupDirectory took it
    QString Parent;      // the real folder the folders below come through
    TFileTimestamps Timestamps;
    int Attr = 0;
    bool LinkRoot = false;
    TFolderRule Rule;
    bool Usable = false;           // its destination takes its files
    bool EveryoneMayPass = false;  // everyone may pass its source folders
    unsigned Mode = 0700;          // of its destination folder
    bool KeptArchiveBit = false;   // one of its files kept its archive bit
    int FilesBefore = 0;           // the run's archive's files before its own
    // The names its entries take in this run, as stored (on a server: as the
    // server is asked to keep them): its subfolders and their link files
    // while they are walked, then its files. Runs that change names, and the
    // root folder of a source entry that another entry may meet at its
    // destination folder, whose table is the run's (Shared).
    TNameClaims Claims;
    TNameClaims* Shared = nullptr;
    TNameClaims* Up = nullptr;     // its parent's, where it takes its own name
    TNameClaims& Names() { return Shared ? *Shared : Claims; }
    // A followed link's folder: the names below it resolve through the
    // folder it led to when it was entered, until the folder's end.
    std::shared_ptr<const TConfinedTree> LinkTree;
  };
  // The name Name has where it is stored (on a server, as the client asks it
  // to keep it), as the destination compares names (NameKey).
  QString StoredKey(const QString& name) const;
  // The stored name of a file whose destination name is Name and processing
  // extension Ext.
  QString StoredFileKey(const QString& name, const QString& ext) const;
  // Claims Key for the entry Own of the folder Dir (below the entry's root;
  // Rel: the entry's path there). False when another entry took it first in
  // this run: an error that names both (by their full source paths when the
  // other came from another source entry).
  bool ClaimName(TNameClaims& claims, const QString& key, const QString& own, const QString& dir, const QString& rel);
  // False, reported and counted, when the local destination refuses the
  // name of the folder F below the entry's root.
  bool DestTakesFolder(const TWalkFolder& f);
  // Claims the name of the folder F (Link: its link file) in its parent.
  bool ClaimFolder(const TWalkFolder& f, bool link);
  // False, reported and counted, when the source folder of F is no longer
  // a folder (another user swapped it for a link or a file since it was listed).
  bool SourceFolderStill(const TWalkFolder& f);
  // The folder below the root is a link: followed, described or ignored.
  // True when that ends the folder's walk; else Parent is the link's target.
  bool WalkedAsLink(TWalkFolder& f);
  // The folder's place at the destination: its folder made and held open,
  // its entry in the run's archive or its remote folder entered; Usable
  // false when that failed. False when the run stopped.
  bool OpenFolderDest(TWalkFolder& f, TFtpFolderScope& ftpFolder, THeldFolder& heldDest);
  // The folders below, before the folder's files; a listing that fails
  // makes the folder not Usable.
  void BackupSubfolders(TWalkFolder& f);
  // The folder's files, with every copy started ahead completed. False when
  // the folder does not come to its end (nothing to scan, or the run stops).
  bool BackupFolderFiles(TWalkFolder& f, const THeldFolder& heldSource, const THeldFolder& heldDest);
  // One entry of the folder's file listing: a device is skipped, then the
  // selection, and a link goes to BackupFileLink, any other file to
  // BackupFile. False when the folder's file scan must end.
  bool BackupListedFile(TWalkFolder& f, const TSearchRec& sr, bool& dirMade);
  // Whether the selection takes the listed file SR (Info: its description).
  bool Selected(const TWalkFolder& f, const TSearchRec& sr, const TFileInfo& info) const;
  // Zip archives per folder: the entry nested in this one (the deepest)
  // whose walk takes the files of source folder Dir and so writes its
  // archive; null for none.
  const TExtensionList* ArchiveOwner(const QString& dir) const;
  // A file this entry selects in a folder whose archive archiveOwner_
  // writes: true when the owner takes it too, else refused by name.
  bool LeftToOwner(const TWalkFolder& f, const TSearchRec& sr, const TFileInfo& info);
  // False for a file the archive bit keeps from being copied.
  bool PassesArchiveGate(const TFileInfo& info) const;
  // Whether the walk goes on to copy the listed file SR (a regular file,
  // selected, past the archive gate), for the read-ahead.
  bool WillCopy(const TWalkFolder& f, const TSearchRec& sr) const;
  // A selected link of the folder's file listing (to a file, or dangling),
  // never followed: a link file with its own text where the layout keeps
  // folders, else a line that says it was not backed up.
  void BackupFileLink(const TWalkFolder& f, const TSearchRec& sr);
  // The folder's end: its archive, the archive bit, its destination folder's
  // attributes, times and permissions, an emptied source folder removed.
  void EndFolder(const TWalkFolder& f);

  // A small new plain file that may be copied ahead and whose times and
  // attributes its worker sets on the open file is copied on this thread,
  // without a hand-off, and left without its name: the copies are named in
  // batches (engine/name_batches.h), across folder ends, each put in place,
  // logged and counted when named, in the order the files came. A folder
  // whose copies wait for their names ends after them; anything else copied
  // or decided comes after the names before it.
  struct TUnnamedCopy {
    TCopyProps P;
    int Result = 0;  // the worker's code word
    QString FileName;
    uint16_t Options = 0;
    unsigned ModeMask = 0;
    std::shared_ptr<const TWalkFolder> Folder;  // set: that folder's end, and no file
  };
  using TNames = TNameBatches<TUnnamedCopy>;
  // Whether the copy of P (to start ahead) is one to name later.
  bool NamesLater(const TCopyProps& p) const;
  // Copies P on this thread; false when the walk must end.
  bool CopyUnnamed(TCopyProps& p, const QString& fileName, uint16_t options);
  // Completes every copy started ahead and names every copy; false when the
  // walk must end.
  bool NameCopies();
  // Puts a named batch in place, logs and counts it, ends its folders.
  void PlaceNamed(std::vector<TNames::TEntry>& batch);
  // EndFolder now, or once the copies before it have their names.
  void EndFolderAfterNames(const TWalkFolder& f);
  TNames names_;
  QSet<QString> unnamedDests_;  // the destinations of the copies not yet named
  bool namesEnded_ = false;     // a named copy's result ended the walk
  int depth_ = 0;               // BackupDirectory calls under way

  // Layouts 6 and 7 at the end of a folder's files.
  void FinishFolderArchive(const QString& subDir);
  // The archive files go to: the run's (layouts 4, 5) or the folder's (6, 7).
  TBackupArchive* Archive() const;
  // The processing extension and whether the file is compressed.
  QString ProcessingExt(const QString& name, bool& compressed) const;
  // The files of the source folder SourceDir by the names they take where
  // they are stored (StoredKey, each with its source name); listed once,
  // when first asked.
  const QHash<QString, QString>& SourceFiles(const QString& sourceDir);
  // Whether Form, a name in the destination folder, may be the copy of a
  // file of SourceDir other than the one whose destination name is Own:
  // that file's name itself or with a processing extension, as stored.
  bool OtherSourcesForm(const QString& sourceDir, const QString& own, const QString& form);
  // A plain copy of a file Own of SourceDir whose destination name Name is
  // another file's compressed name is compressed too (Ext becomes ".gz"), so
  // that each keeps a copy of its own: that other file, else empty.
  QString CompressedLikeOther(const QString& sourceDir, const QString& own, const QString& name, QString& ext);
  // Before the copy of a file of SourceDir whose destination name is Name:
  // its processing extension Ext as CompressedLikeOther leaves it, and false
  // when another entry of the folder took its stored name already (an error
  // that names both).
  bool ClaimDestName(TCopyProps& p, const QString& sourceDir, const QString& name, QString& ext);
  // The option letters of a copy line: "C" compressed or "N" not, then E
  // encrypted, V verify, S summary, A streams, P permissions, T creation time,
  // X no attributes.
  QString FileFlagsText(bool compressed) const;
  // The uncompressed size recorded in an existing destination file; -1 when
  // it cannot be read.
  int64_t OriginalSize(const QString& path, bool compressed, int64_t size) const;
  // A per-file zip whose encryption differs from the run's, after the task's
  // encryption setting changed: it must be made again.
  bool IsEncryptedGz(const QString& path) const;
  void WriteLinkInfo(const QString& destPath, const QString& target, int kind);
  bool Stop(TBuStatus status);

  std::deque<TCopyAhead> ahead_;
  int64_t aheadBytes_ = 0;

  // The destination folder of the files being handled (local layouts 0 to 3),
  // opened and listed once; set while a folder's files are handled.
  class TDestFolder;
  std::unique_ptr<TDestFolder> destFolder_;
  // Reads the files of a folder whose copies are all new ahead of the walk.
  TFolderReadAhead readAhead_;

  TBackupRunState& run_;
  const TExtensionList& entry_;
  TLocalSync files_;
  QString sourceBase_, destBase_, subDir_;
  std::unique_ptr<TBackupArchive> folderZip_;
  // The permission bits a copy of the current file may take of its source's:
  // 0700 when not everyone may reach it through its folders.
  unsigned modeMask_ = 0777;
  // The permission bits of the destination folder of the files being handled.
  unsigned folderMode_ = 0700;
  // The source folder SourceFiles() listed, and what it gave.
  QString sourceFilesDir_;
  QHash<QString, QString> sourceFiles_;
  // The run changes names: each folder's entries claim their stored names.
  bool claimsNames_ = false;
  // The source entry's root folder, which its claims carry.
  QString entryRoot_;
  TNameClaims* parentClaims_ = nullptr;  // where the subfolder walked next claims its name
  TNameClaims* claims_ = nullptr;        // where the files being handled claim theirs
  // Zip archives per folder: the other selected entries inside this one,
  // and the one that writes the archive of the folder being handled.
  std::vector<const TExtensionList*> innerEntries_;
  const TExtensionList* archiveOwner_ = nullptr;
  bool ftp_ = false;   // the destination is an FTP server with layout 0 to 3
  QString ftpDir_;     // the remote folder of the folder whose files are handled
};
