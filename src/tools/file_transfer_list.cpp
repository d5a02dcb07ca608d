#include "tools/file_transfer_list.h"

#include "foundation/path_utils.h"

#include <algorithm>

bool IsFileEntry(TFileType type) { return type == ftFile || type == ftLink; }

bool IsDirEntry(TFileType type, bool emptyDirs) {
  return type == ftDir || (emptyDirs && type == ftEmpty);
}

TFileTransferInfo::TFileTransferInfo(TFileType aType, const QString& aSource, const QString& aDest,
                                     TDateTime aTmSt, int aAttr, int aIndex, std::int64_t aUSize,
                                     std::int64_t aFSize, bool aComp, bool aZip, bool aEnc,
                                     bool aSel)
    : FType(aType == ftZipFile ? ftFile : aType),
      IsSelected(aSel),
      Compressed(aComp),
      ZipCompressed(aZip),
      Encrypted(aEnc),
      FromZip(aType == ftZipFile),
      FName(ExtractFileName(aDest)),
      FSource(aSource),
      FDest(aDest),
      FTimeStamp(aTmSt),
      DirIndex(aIndex),
      FAttr(aAttr),
      USize(aUSize),
      FSize(aFSize) {}

TFileTransferInfo::TFileTransferInfo(TFileType aType, const QString& aSource, const QString& aDest,
                                     TDateTime aTmSt, std::int64_t aFSize, int aAttr)
    : TFileTransferInfo(aType, aSource, aDest, aTmSt, aAttr, 0, 0, aFSize, false, false, false,
                        false) {}

TFileTransferInfo TFileTransferInfo::CreateAndSelect(TFileType aType, const QString& aSource,
                                                     const QString& aDest, TDateTime aTmSt,
                                                     int aAttr, bool aComp) {
  return TFileTransferInfo(aType, aSource, aDest, aTmSt, aAttr, 0, 0, 0, aComp, false, false, true);
}

TFileTransferList::TFileTransferList() : NoItem(ftNone, QString(), QString(), Now(), 0, 0) {}

void TFileTransferList::Clear() {
  lines_.clear();
  Reindex();
}

int TFileTransferList::Append(const QString& text, std::unique_ptr<TFileTransferInfo> info) {
  // A file's display text is mostly its name: one copy serves both.
  if (info->FName == text) info->FName = text;
  lines_.push_back(Line{text, std::move(info)});
  return Count() - 1;
}

int TFileTransferList::AddItem(const QString& aName, TFileType aType, const QString& aSource,
                               const QString& aDest, TDateTime aTmSt, int aAttr, int aIndex,
                               std::int64_t aUSize, std::int64_t aFSize, bool aComp, bool aZip,
                               bool aEnc, bool aSel) {
  return Append(aName, std::make_unique<TFileTransferInfo>(aType, aSource, aDest, aTmSt, aAttr,
                                                           aIndex, aUSize, aFSize, aComp, aZip,
                                                           aEnc, aSel));
}

int TFileTransferList::AddItem(const QString& aName, TFileType aType, const QString& aSource,
                               const QString& aDest, TDateTime aTmSt, int aAttr) {
  return Append(aName,
                std::make_unique<TFileTransferInfo>(aType, aSource, aDest, aTmSt, 0, aAttr));
}

int TFileTransferList::AddItem(const QString& aName, TFileType aType, const QString& aSource,
                               TDateTime aTmSt, std::int64_t aFSize, int aAttr) {
  return Append(aName, std::make_unique<TFileTransferInfo>(aType, aSource, QString(), aTmSt,
                                                           aFSize, aAttr));
}

int TFileTransferList::AddAndSelectItem(const QString& aName, TFileType aType,
                                        const QString& aSource, const QString& aDest,
                                        TDateTime aTmSt, int aAttr, bool aComp) {
  return Append(aName, std::make_unique<TFileTransferInfo>(TFileTransferInfo::CreateAndSelect(
                           aType, aSource, aDest, aTmSt, aAttr, aComp)));
}

int TFileTransferList::AddError(const QString& aMsg) {
  return Append(aMsg,
                std::make_unique<TFileTransferInfo>(ftError, QString(), QString(), 0, 0, 0));
}

void TFileTransferList::UpdateItem(int fIndex, const QString& aSource, TDateTime aTmSt, int aAttr,
                                   int aIndex, std::int64_t aUSize, std::int64_t aFSize,
                                   bool aComp, bool aZip, bool aEnc) {
  if (!Valid(fIndex)) return;
  TFileTransferInfo& e = *lines_[fIndex].Info;
  if (aTmSt <= e.FTimeStamp) return;
  e.FSource = aSource;
  e.FTimeStamp = aTmSt;
  e.FAttr = aAttr;
  e.DirIndex = aIndex;
  e.USize = aUSize;
  e.FSize = aFSize;
  e.Compressed = aComp;
  e.ZipCompressed = aZip;
  e.Encrypted = aEnc;
}

void TFileTransferList::SetError(int fIndex, const QString& aMsg) {
  if (!Valid(fIndex)) return;
  lines_[fIndex].Info->FType = ftError;
  lines_[fIndex].Text = aMsg;
}

void TFileTransferList::UpdateIndex(int fIndex, int aIndex) {
  if (Valid(fIndex)) lines_[fIndex].Info->DirIndex = aIndex;
}

int TFileTransferList::IndexOfDestFile(const QString& fileName) const {
  // Lines added since the last lookup join the index; an earlier line keeps its place.
  for (; indexed_ < Count(); ++indexed_)
    if (!destIndex_.contains(lines_[indexed_].Info->FDest)) destIndex_.insert(lines_[indexed_].Info->FDest, indexed_);
  const auto it = destIndex_.constFind(fileName);
  return it == destIndex_.cend() ? -1 : it.value();
}

int TFileTransferList::IndexOfSourceFile(const QString& fileName, int maxCount) const {
  const int n = maxCount < 0 ? Count() : std::min(maxCount, Count());
  for (int i = 0; i < n; ++i)
    if (lines_[i].Info->FSource == fileName) return i;
  return -1;
}

void TFileTransferList::SortByDate() {
  Reindex();
  std::sort(lines_.begin(), lines_.end(), [](const Line& a, const Line& b) {
    return a.Info->FTimeStamp < b.Info->FTimeStamp;
  });
}

void TFileTransferList::SortBySize() {
  Reindex();
  std::sort(lines_.begin(), lines_.end(),
            [](const Line& a, const Line& b) { return a.Info->FSize > b.Info->FSize; });
}

void TFileTransferList::RemoveEntry(int index) {
  if (!Valid(index)) return;
  lines_.erase(lines_.begin() + index);
  Reindex();
}

TFileTransferInfo& TFileTransferList::GetFileTransferInfo(int index) {
  return Valid(index) ? *lines_[index].Info : NoItem;
}

const TFileTransferInfo& TFileTransferList::GetFileTransferInfo(int index) const {
  return Valid(index) ? *lines_[index].Info : NoItem;
}

TFileType TFileTransferList::GetFileType(int index) const {
  return Valid(index) ? lines_[index].Info->FType : ftNone;
}

void TFileTransferList::SetFileType(int index, TFileType ft) {
  if (Valid(index)) lines_[index].Info->FType = ft;
}

bool TFileTransferList::GetSelected(int index) const {
  return Valid(index) && lines_[index].Info->IsSelected;
}

void TFileTransferList::SetSelected(int index, bool sel) {
  if (Valid(index)) lines_[index].Info->IsSelected = sel;
}

int TFileTransferList::SelectedFileCount() const {
  int n = 0;
  for (int i = 0; i < Count(); ++i)
    if (GetFileType(i) == ftFile && GetSelected(i)) ++n;
  return n;
}
