// TExtFtp: listings, lookups, deleting and renaming files.
#include <QHash>
#include <QThread>
#include <algorithm>
#include <functional>
#include <memory>

#include "engine/net/ftp_client.h"
#include "engine/net/net_errors.h"
#include "engine/net/net_text.h"
#include "foundation/path_utils.h"
#include "foundation/stream.h"
#include "platform/temp_names.h"

namespace {

// What some servers change in a name: a blank at its start, blanks and dots
// at its end, control characters anywhere. Lead, Inner and Tail hold them for a
// probe name; Key is empty for a name without any.
struct TNameForm {
  QString Lead, Inner, Tail, Key;
};

// For a name of blank, "a", tab, "b", two dots and a blank, Lead is a blank, Inner the tab and
// Tail one dot and one blank. A plain "a.b" leaves Key empty.
TNameForm NameFormOf(const QString& name) {
  TNameForm f;
  if (name.startsWith(QLatin1Char(' '))) f.Lead = QStringLiteral(" ");
  for (const QChar c : name)
    if ((c.unicode() < 0x20 || c.unicode() == 0x7F) && !f.Inner.contains(c)) f.Inner += c;
  // Sorted, and without repeats, so that names holding the same control characters in another
  // order share one Key and therefore one verdict in keptForms_.
  std::sort(f.Inner.begin(), f.Inner.end());
  // The trailing dots and blanks, each run of one of them as one.
  for (qsizetype i = name.size(); i > 0 && (name[i - 1] == QLatin1Char('.') || name[i - 1] == QLatin1Char(' ')); --i)
    if (f.Tail.isEmpty() || f.Tail.front() != name[i - 1]) f.Tail.prepend(name[i - 1]);
  if (!f.Lead.isEmpty() || !f.Inner.isEmpty() || !f.Tail.isEmpty())
    f.Key = f.Lead + QLatin1Char('|') + f.Inner + QLatin1Char('|') + f.Tail;
  return f;
}

}  // namespace

// Leaves the raw text in listing_ for ListItems(false) to parse, and asks the server only when the
// cached one was dropped. A lost connection, a connection error or a timeout leads to a reconnect
// into fCurrentDir and another round, up to kFtpMaxRounds; other errors end it at once.
bool TExtFtp::RefreshListing() {
  if (fValidDirectoryListing) return true;
  for (int round = 1;; ++round) {
    bool retry = false;
    if (Connected()) {
      try {
        List(listing_, listingMlsd_);
        fValidDirectoryListing = true;
        return true;
      } catch (const ENetError& e) {
        SetIndyError(e.Message());
        // A timeout is retried whether or not IsConnectionError counts it, as asking for a listing
        // twice changes nothing on the server.
        retry = IsConnectionError(e) || dynamic_cast<const ENetTimeout*>(&e);
      } catch (...) {
        SetIndyError(QStringLiteral("Unknown/unspecified error"));
      }
    } else {
      SetIndyError(QStringLiteral("FTP connection lost!"));
      retry = true;
    }
    if (!retry || round >= kFtpMaxRounds) return false;
    PauseBeforeRetry();
    if (!ReConnect(fCurrentDir, false, false)) return false;
  }
}

namespace {

// A GMT time below 0.1 counts as not given, and ModifiedDate takes its place.
TDateTime NewestTime(const TFtpListItem& item) { return item.ModifiedDateGMT >= 0.1 ? item.ModifiedDateGMT : item.ModifiedDate; }

// The parsed listing with one entry per listed name, the newest; Notes (may
// be null) gets the names listed more than once.
QList<TFtpListItem> OnePerName(const QList<TFtpListItem>& items, QList<TFtpListingNote>* notes) {
  QList<TFtpListItem> out;
  // Maps each name to its index in out, so entries keep the order of first appearance. Names
  // compare exactly: "A" and "a" remain two entries.
  QHash<QString, qsizetype> at;
  for (const TFtpListItem& item : items) {
    const auto seen = at.constFind(item.Name);
    if (seen == at.cend()) {
      at.insert(item.Name, out.size());
      out << item;
      continue;
    }
    TFtpListItem& kept = out[*seen];
    // A name listed three times still gets a single note.
    if (notes && std::none_of(notes->cbegin(), notes->cend(), [&](const TFtpListingNote& n) {
          return n.Kind == TFtpListingNote::Repeated && n.Name == item.Name;
        }))
      *notes << TFtpListingNote{TFtpListingNote::Repeated, item.Name};
    // Replaced in place and only by a strictly newer entry; on equal times the first one stays.
    if (NewestTime(item) > NewestTime(kept)) kept = item;
  }
  return out;
}

// Whatever is not a directory passes as a file, including types other than File; GetFileList
// records the difference in FPlainFile.
bool IsFileItem(const TFtpListItem& item) { return item.Type != TFtpItemType::Directory; }

}  // namespace

// With fresh the listing is requested once, without retry, and errors leave as exceptions; the
// cache stays marked invalid, so RefreshListing will ask again. Without fresh it parses what
// listing_ holds, so a successful RefreshListing must come first.
QList<TFtpListItem> TExtFtp::ListItems(bool fresh) {
  if (fresh) {
    fValidDirectoryListing = false;
    List(listing_, listingMlsd_);
  }
  return OnePerName(ParseFtpListing(listing_, listingMlsd_, Now()), nullptr);
}

// The list is cleared only once a listing is at hand, so a failure leaves the caller's old
// entries. Entries are filed under the RetrieveName form while the object keeps the server's form,
// which FindEntry compares and later commands can send.
bool TExtFtp::GetFileList(TFileList& fileList) {
  if (!RefreshListing()) return false;
  fileList.Clear();
  for (const TFtpListItem& item : ListItems(false)) {
    const QString name = RetrieveName(item.Name);
    if (!IsFileItem(item) || !item.ValidSize || !IsSafeListingName(name)) continue;
    auto info = std::make_unique<TFtpFileInfo>(item.Name, item.Size, item.ModifiedDate, item.ModifiedDateGMT);
    info->FPlainFile = item.Type == TFtpItemType::File;
    fileList.Add(name, std::move(info));
  }
  return true;
}

// Explains what GetFileList leaves out, from the listing already held and without a command to the
// server. An unusable name takes precedence over a bad size, but a repeated name can get a second
// note for either.
QList<TFtpListingNote> TExtFtp::ListingNotes() const {
  QList<TFtpListingNote> notes;
  QStringList refused;
  const QList<TFtpListItem> items = OnePerName(ParseFtpListing(listing_, listingMlsd_, Now(), &refused), &notes);
  for (const QString& name : refused) notes << TFtpListingNote{TFtpListingNote::NoPlainName, name};
  for (const TFtpListItem& item : items) {
    if (!IsSafeListingName(RetrieveName(item.Name)))
      notes << TFtpListingNote{TFtpListingNote::NoPlainName, item.Name};
    else if (IsFileItem(item) && !item.ValidSize)
      notes << TFtpListingNote{TFtpListingNote::NoValidSize, item.Name};
  }
  return notes;
}

bool TExtFtp::GetDirList(TDirectoryList& dirList) {
  if (!RefreshListing()) return false;
  dirList.Clear();
  for (const TFtpListItem& item : ListItems(false)) {
    const QString name = RetrieveName(item.Name);
    // Unlike GetFileList this does not ask for a valid size, which says nothing about whether a
    // directory can be used.
    if (item.Type != TFtpItemType::Directory || !IsSafeListingName(name)) continue;
    dirList.Add(name, std::make_unique<TFtpFileInfo>(item.Name, item.Size, item.ModifiedDate, item.ModifiedDateGMT));
  }
  return true;
}

// The pointer belongs to the list and dies with its entry, for instance when GetFileList clears
// that list. Letter case counts in the comparison.
const TFtpFileInfo* TExtFtp::FindEntry(const TFileList& fileList, const QString& fName) const {
  // The entry keeps the name as the server listed it: compare that with the
  // name the server is sent for FName.
  const QString serverName = ModifyName(fName);
  for (int i = 0; i < fileList.Count(); ++i) {
    const TFtpFileInfo* info = fileList.Objects(i);
    if (info && info->FFileName == serverName) return info;
  }
  return nullptr;
}

// False also when the listing could not be had, so it does not prove that the file is absent.
bool TExtFtp::FtpFileExists(const QString& fName) { return GetFileList() && FindEntry(FList, fName); }

bool TExtFtp::FtpDirExists(const QString& dName) {
  TDirectoryList dirs;
  if (!GetDirList(dirs)) return false;
  const QString serverName = ModifyName(dName);
  for (int i = 0; i < dirs.Count(); ++i)
    if (dirs.Objects(i)->FFileName == serverName) return true;
  return false;
}

// Zero stands for an empty file as well as for a name not in the list; ServerFileSize tells these
// apart with -1.
int64_t TExtFtp::GetSize(const TFileList& fileList, const QString& fName) const {
  const TFtpFileInfo* info = FindEntry(fileList, fName);
  return info ? info->FSize : 0;
}

// Asks the server instead of the listing. An unsendable name, a failed reconnect and a refused
// command all give -1.
int64_t TExtFtp::ServerFileSize(const QString& fName, TFtpName kind) {
  const QString name = SendName(fName, kind);
  if (!IsSendableName(name) || !ReConnect(fCurrentDir, true, true)) return -1;
  int64_t size = -1;
  TryCommand([&] { size = Size(name); });
  return size;
}

bool TExtFtp::ReadFileTail(const QString& fName, int64_t offset, qsizetype maxBytes, QByteArray& bytes) {
  const QString name = MakeQuotedPath(ModifyName(fName));
  if (!IsSendableName(name) || !ReConnect(fCurrentDir, true, true)) return false;
  return TryCommand([&] { bytes = GetTail(name, offset, maxBytes); });
}

// Turns exceptions into a result, with no retry. The steps inside one command stop at the first
// that throws, so later assignments in it do not happen. Only an ENetError leaves its message
// behind.
bool TExtFtp::TryCommand(const std::function<void()>& command) {
  try {
    command();
    return true;
  } catch (const ENetError& e) {
    SetIndyError(e.Message());
  } catch (...) {
  }
  return false;
}

// Repeats the command after connection errors only, kFtpMaxRounds runs at most with a reconnect
// into fCurrentDir between them. Since a lost reply leaves open whether the server acted,
// doneAfterReconnect may look for the effect first and spare a repetition.
bool TExtFtp::RetryCommand(const std::function<void()>& command, const std::function<bool()>& doneAfterReconnect) {
  for (int round = 1;; ++round) {
    try {
      command();
      return true;
    } catch (const ENetError& e) {
      SetIndyError(e.Message());
      if (!IsConnectionError(e) || round >= kFtpMaxRounds) return false;
    } catch (...) {
      return false;
    }
    PauseBeforeRetry();
    if (!ReConnect(fCurrentDir, false, true)) return false;
    if (doneAfterReconnect && doneAfterReconnect()) return true;
  }
}

bool TExtFtp::DeleteFile(const QString& fName, bool initListing, TFtpName kind) {
  // Passing false keeps the cached listing across several deletions, but it goes on showing the
  // removed names until something else drops it.
  if (initListing) fValidDirectoryListing = false;
  const QString name = SendName(fName, kind);
  return RetryCommand([&] { Delete(name); });
}

// Gives 0 when the file is not found or no listing could be had, 1 when deleted and -1 when the
// deletion failed.
int TExtFtp::DeleteExistingFile(const QString& fName) {
  if (!FtpFileExists(fName)) return 0;
  return DeleteFile(fName, true) ? 1 : -1;
}

// Gives 1 when deleted, 2 when aDir does not list the file, and 0 for a failure, which includes a
// failed way back after a successful deletion. The listing goes into a local list, so FList keeps
// the caller's files.
int TExtFtp::DeleteSubDirFile(const QString& aDir, const QString& fName) {
  QString start;
  if (!TryCommand([&] { start = RawCurrentDir(); FtpChangeDir(aDir); })) return 0;
  int result = 0;
  TryCommand([&] {
    TFileList files;
    if (!GetFileList(files)) return;
    if (!FindEntry(files, fName)) {
      result = 2;
      return;
    }
    Delete(MakeQuotedPath(ModifyName(fName)));
    result = 1;
  });
  // Back to where the caller stood, also after a failure inside ADir.
  return TryCommand([&] { RawChangeDir(start); }) ? result : 0;
}

// Matches against FList as it was last filled and counts the matching names, not the successful
// deletions.
int TExtFtp::DeleteMatchingFiles(const QString& aMask) {
  QStringList matching;
  for (int i = 0; i < FList.Count(); ++i)
    if (MatchesMask(FList.Strings(i), aMask)) matching << FList.Strings(i);
  for (const QString& name : matching) DeleteFile(name, true);
  return int(matching.size());
}

// Uploads an empty probe with the same critical characters and looks at the name it is listed
// under. For "a. " the probe ends in ".tmp. "; listed as ".tmp", it proves that the server trims.
// The verdict is stored per Key, so later names of that form need no upload.
bool TExtFtp::KeepsName(const QString& fName) {
  const QString name = ModifyName(fName);
  const TNameForm form = NameFormOf(name);
  if (form.Key.isEmpty()) return true;
  const auto changed = [&] {
    SetIndyError(QStringLiteral("The server does not store \"%1\" under that name.").arg(ShowControlChars(name)));
    return false;
  };
  if (const auto known = keptForms_.constFind(form.Key); known != keptForms_.cend()) return *known || changed();
  if (!IsSendableName(name)) return false;
  if (!ReConnect(fCurrentDir, true, true)) return false;
  // The probe carries a tag no listed name holds, in any case, so that
  // whatever name the server gives it is ours alone.
  const QString tag = QStringLiteral("vaultkeep-") + UniqueNameTag();
  const QString probe = form.Lead + tag + form.Inner + QStringLiteral(".tmp") + form.Tail;
  QStringList before, after;
  // The cleanup below deletes whatever holds the tag, so nothing may hold it before the upload.
  if (!ListTagged(tag, before)) return false;
  if (!before.isEmpty()) {
    SetIndyError(QStringLiteral("A listed name holds the random tag %1.").arg(tag));
    return false;
  }
  TMemoryStream empty;
  // A Put that throws nothing can still end in a failure reply; in FTP those start at 400.
  const bool stored = TryCommand([&] { Put(empty, MakeQuotedPath(probe), false); }) && LastCmdResultCode() < 400;
  // Listed even after a failed upload, as the server may have created the file before the failure
  // and it has to be removed.
  const bool listed = ListTagged(tag, after);
  for (const QString& given : after) TryCommand([&] { Delete(MakeQuotedPath(given)); });
  fValidDirectoryListing = false;
  // Without a verdict the name is refused this time only.
  if (!stored || !listed) return false;
  // Exactly one entry, spelled like the probe, counts as kept; a changed letter case does not.
  const bool kept = after == QStringList{probe};
  keptForms_.insert(form.Key, kept);
  return kept || changed();
}

// An empty list means that no name holds the tag only when the result is true. Case is ignored so
// that a name the server has recased is still found.
bool TExtFtp::ListTagged(const QString& tag, QStringList& names) {
  return TryCommand([&] {
    names.clear();
    for (const TFtpListItem& item : ListItems(true))
      if (item.Name.contains(tag, Qt::CaseInsensitive)) names << item.Name;
  });
}

// Gives 1 when the server ignores letter case, 0 when it tells cases apart and -1 when unknown.
// From "/home/Data" it tries "/home/DATA": entry means 1, refusal 0. It works upwards from the
// deepest level until a name allows a verdict.
int TExtFtp::FoldsCaseOnTheWay() {
  QString start;
  if (!TryCommand([&] { start = RawCurrentDir(); }) || !start.startsWith(u'/')) return -1;
  const QStringList parts = start.split(u'/', Qt::SkipEmptyParts);
  int verdict = -1;
  for (qsizetype i = parts.size() - 1; i >= 0 && verdict < 0; --i) {
    const QString& name = parts[i];
    // "Data" is tried as "DATA" and "DATA" as "data"; a name such as "2024" has no other form and
    // is passed over.
    const QString other = name != name.toUpper() ? name.toUpper() : name.toLower();
    if (other == name) continue;
    const QString parent = u'/' + parts.mid(0, i).join(u'/');
    bool both = false;
    if (!TryCommand([&] {
          RawChangeDir(parent);
          for (const TFtpListItem& item : ListItems(true)) both = both || item.Name == other;
        }))
      break;
    // Both forms listed side by side: the server tells them apart.
    if (both) {
      verdict = 0;
      break;
    }
    try {
      // At the top level parent is "/" alone, where another slash would produce "//DATA".
      RawChangeDir(parent.endsWith(u'/') ? parent + other : parent + u'/' + other);
      verdict = 1;
    } catch (const ENetError& e) {
      // A refusal is the answer, no error of the run's.
      if (IsConnectionError(e)) break;
      verdict = 0;
    } catch (...) {
      break;
    }
  }
  // The caller must find the client where it stood, so a failed return voids even a verdict
  // already reached.
  if (!TryCommand([&] { RawChangeDir(start); })) return -1;
  return verdict;
}

// A negative foldsCase_ means not yet known. Every undecided outcome answers true, so the caller
// reckons with names that collide, and is not stored, so the next call asks again.
bool TExtFtp::FoldsCase() {
  if (foldsCase_ >= 0) return foldsCase_ == 1;
  if (!ReConnect(fCurrentDir, true, true)) return true;
  // Asked first without writing anything: a server without the right to
  // remove would keep the probe's folders for good.
  if (const int verdict = FoldsCaseOnTheWay(); verdict >= 0) {
    foldsCase_ = verdict;
    return foldsCase_ == 1;
  }
  if (!ReConnect(fCurrentDir, true, true)) return true;
  const QString lower = QStringLiteral("vaultkeep-case-") + UniqueNameTag().toLower();
  const QString upper = lower.toUpper();
  QStringList before, after;
  // Everything holding the tag is removed later, so the test must start with none present.
  if (!ListTagged(lower, before) || !before.isEmpty()) return true;
  const bool made = TryCommand([&] { MakeDir(MakeQuotedPath(lower)); });
  // Refused where the first took its name: no error of the run's.
  try {
    MakeDir(MakeQuotedPath(upper));
  } catch (...) {
  }
  const bool listed = ListTagged(lower, after);
  for (const QString& given : after) TryCommand([&] { RemoveDir(MakeQuotedPath(given)); });
  fValidDirectoryListing = false;
  // One folder listed means the second name fell on the first, two mean the server keeps both.
  // None, or more than two, gives no verdict.
  if (!made || !listed || after.isEmpty() || after.size() > 2) return true;
  foldsCase_ = after.size() == 1 ? 1 : 0;
  return foldsCase_ == 1;
}

// Repeating a rename that had already worked would be refused because the old name is gone.
// FtpFileExists has to be asked first, as it fills the FList that FindEntry then searches for the
// old name.
bool TExtFtp::RenameFile(const QString& oldName, const QString& newName, bool initListing) {
  if (initListing) fValidDirectoryListing = false;
  const QString from = MakeQuotedPath(ModifyName(oldName));
  const QString to = MakeQuotedPath(ModifyName(newName));
  // The lost attempt may have renamed already: done only when the new name
  // stands and the old one is gone.
  return RetryCommand([&] { Rename(from, to); },
                      [&] { return FtpFileExists(newName) && !FindEntry(FList, oldName); });
}
