#pragma once
// The file a row of the confirmation list stands for, made readable for a
// viewer: an entry of a zip archive and a compressed or encrypted file are
// unpacked into a private folder (mode 0700, a unique name) of the program's
// temporary folder, named after the last component of the entry's name only;
// any other file is shown where it lies. The folder goes with its files on
// Clear and with the object; a killed program's folder is removed by the next
// one made there. Main thread; the unpacking pumps the run host.
#include <QString>

#include "run/run_work_dir.h"
#include "tools/file_transfer_list.h"

class Prompter;

class TFilePreview {
 public:
  // Base: the program's temporary folder. Prompts asks for missing
  // passwords (may be null: an encrypted entry then cannot be shown).
  TFilePreview(const QString& base, int bufSize, Prompter* prompts);

  // The password of this call; one entered at a prompt stays until Clear.
  void SetPassword(const QString& pwd, int keyMode);
  const QString& Password() const { return pwd_; }
  void SetTitle(const QString& title) { title_ = title; }

  // Makes entry Index of List readable. True with Shown set; false with Error
  // set (the unpack failed, the password was wrong) or empty (the prompt was
  // cancelled, or a zip entry without its archive). A failure leaves no file.
  bool Prepare(const TFileTransferList& list, int index, QString& shown, QString& error);
  // Deletes the previews and their folder.
  void Clear();
  // The private folder; empty before the first unpack.
  const QString& Folder() const { return dir_.Path(); }

 private:
  bool AskPassword(const QString& source);
  // Dir + Name, with any older file of that name deleted; empty when the
  // folder cannot be made.
  QString Target(const QString& name, QString& error);
  QString InvalidPassword(const QString& source);

  QString base_;
  int bufSize_;
  Prompter* prompts_;
  QString title_;
  QString pwd_;
  int keyMode_ = 0;
  TRunWorkDir dir_;
};

// The last "/" component of Name, or "preview" for a name whose last
// component is empty, "." or "..", or holds a NUL.
QString PreviewFileName(const QString& name);
