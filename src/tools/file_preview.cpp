/*
 * Turns a list entry into a file that a viewer can open. A plain file is shown where it lies; a
 * zip member or an encrypted or compressed file is unpacked into a temporary folder, made at first
 * need and kept until Clear. The password is held between calls, so several entries can be viewed
 * after one question, and it is dropped when it proves wrong.
 */
#include "tools/file_preview.h"

#include <memory>

#include "engine/archive/gzip_thread.h"
#include "engine/archive/zip_read.h"
#include "engine/core/file_errors.h"
#include "engine/core/prompter.h"
#include "engine/decrypt_thread.h"
#include "engine/unzip_thread.h"
#include "engine/worker_poll.h"
#include "foundation/format.h"
#include "foundation/path_utils.h"
#include "foundation/translation.h"
#include "platform/posix_file.h"
#include "run/destination_info.h"

namespace {

constexpr int kZipBufferSize = 512 * 1024;
// Compared only after CopyErrorNumber has reduced an error code to its number.
constexpr int kWrongPassword = 11;

}  // namespace

// Keeps only the last path part, so the target lies directly in the preview folder: "a/b.txt"
// gives "b.txt", while "a/" and ".." give "preview".
QString PreviewFileName(const QString& name) {
  const QString last = name.mid(name.lastIndexOf(kPathDelim) + 1);
  if (last.isEmpty() || last == QLatin1String(".") || last == QLatin1String("..") || last.contains(QChar(0)))
    return QStringLiteral("preview");
  return last;
}

TFilePreview::TFilePreview(const QString& base, int bufSize, Prompter* prompts)
    : base_(base), bufSize_(bufSize), prompts_(prompts) {}

void TFilePreview::SetPassword(const QString& pwd, int keyMode) {
  pwd_ = pwd;
  keyMode_ = keyMode;
}

void TFilePreview::Clear() { dir_.Remove(); }

// False leaves the error text empty, so the caller of Prepare can tell a cancelled question from a
// failure that needs a message.
bool TFilePreview::AskPassword(const QString& source) {
  if (!pwd_.isEmpty()) return true;
  if (!prompts_ || !prompts_->CanAsk()) return false;
  QString pwd;
  const QString prompt = Format(Tr("To view encrypted file:\n%s\nrequires a password!"), {ShortenPath(source, 50)});
  if (!prompts_->InputPassword(title_, prompt, pwd) || pwd.isEmpty()) return false;
  pwd_ = pwd;
  return true;
}

QString TFilePreview::InvalidPassword(const QString& source) {
  // Without this, AskPassword would return the same wrong password at the next try instead of
  // asking.
  pwd_.clear();
  return Format(Tr("The password entered for file:\n%s\nis invalid!"), {source});
}

QString TFilePreview::Target(const QString& name, QString& error) {
  if (dir_.Path().isEmpty()) {
    const int code = dir_.Create(base_);
    if (code != 0) {
      error = SystemErrorText(code);
      return QString();
    }
  }
  const QString target = dir_.FileName(PreviewFileName(name));
  // Entries from different folders can share a name, such as "a/x.txt" and "b/x.txt"; the later
  // preview replaces the earlier one.
  DeleteFilePath(target);
  return target;
}

bool TFilePreview::Prepare(const TFileTransferList& list, int index, QString& shown, QString& error) {
  shown.clear();
  error.clear();
  const TFileTransferInfo& entry = list.GetFileTransferInfo(index);
  if (entry.FromZip) {
    // A member does not name its archive; the nearest ftZipName entry before it does.
    int zipIndex = index - 1;
    while (zipIndex >= 0 && list.GetFileType(zipIndex) != ftZipName) --zipIndex;
    if (zipIndex < 0) return false;
    if (entry.Encrypted) {
      if (!AskPassword(entry.FSource)) return false;
    } else {
      // The archive is opened with an empty password for a plain member, and a later encrypted
      // entry asks again.
      pwd_.clear();
    }
    const QString target = Target(entry.FSource, error);
    if (target.isEmpty()) return false;
    try {
      TZipRead zip(list.GetFileTransferInfo(zipIndex).FSource, pwd_.toUtf8(), keyMode_, kZipBufferSize);
      zip.SetTempDir(dir_.Path());
      zip.ReadDirectory();
      zip.ExtractToFile(entry.DirIndex, target, false);
    } catch (const EZipError& e) {
      // A failed extraction may leave part of the file behind, which must not pass for a preview.
      DeleteFilePath(target);
      error = CopyErrorNumber(e.ZipError) == kWrongPassword ? InvalidPassword(entry.FSource) : e.Message();
      return false;
    } catch (const EInOutError& e) {
      DeleteFilePath(target);
      error = e.Message();
      return false;
    }
    shown = target;
    return true;
  }
  if (!entry.Encrypted && !entry.Compressed) {
    // This is the original, not a copy, so Clear does not remove it and the caller must not delete
    // it.
    shown = entry.FSource;
    return true;
  }
  if (entry.Encrypted && !AskPassword(entry.FSource)) return false;
  // Dropping the last extension turns "report.pdf.enc" into "report.pdf", by which a viewer can
  // recognise the type.
  const QString target = Target(RemoveFileExt(ExtractFileName(entry.FSource)), error);
  if (target.isEmpty()) return false;
  std::shared_ptr<TEncryption> encryption;
  // The key mode comes from the password here; keyMode_ serves only zip members. For an entry that
  // is only compressed, encryption stays null.
  if (entry.Encrypted)
    encryption = std::make_shared<TEncryption>(pwd_.toUtf8(), KeyModeOfPassword(pwd_), bufSize_);
  std::unique_ptr<TCopyThread> worker;
  // ZipCompressed is tested first, since such an entry may have Compressed set as well and would
  // otherwise go to the gzip worker. The last branch is left with files that are only encrypted.
  if (entry.ZipCompressed)
    worker = std::make_unique<TUnZipThread>(entry.FSource, target, encryption, bufSize_, tpNormal);
  else if (entry.Compressed)
    worker = std::make_unique<TGUnZipThread>(entry.FSource, target, encryption, bufSize_, tpNormal);
  else
    worker = std::make_unique<TDecryptThread>(entry.FSource, target, encryption, bufSize_, tpNormal);
  worker->SetCopyAttr(false);
  const int code = RunCopyWorker(worker, TWorkerPoll{});
  if (code == 0) {
    shown = target;
    return true;
  }
  DeleteFilePath(target);
  // The code can carry more than the error number, so the text is looked up by its low 12 bits:
  // 0x1005 & 0xFFF gives 5.
  if (CopyErrorNumber(code) == kWrongPassword)
    error = InvalidPassword(entry.FSource);
  else
    error = GetCopyErrorText(code & 0xFFF, QString(), QString()) + u':' + u'\n' + entry.FSource;
  return false;
}
