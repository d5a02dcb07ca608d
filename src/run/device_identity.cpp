/*
 * Recognises whether a folder still lies on the file system that held it at the last completed
 * run. VolumeIdentity turns the mount holding a path into one line of text, TDeviceState loads and
 * saves such lines per task file, and CheckDevice compares the kept text with the present one and
 * asks the user about a difference. A load error stays in the TDeviceState object: it leaves no
 * entries, makes CheckDevice refuse and stops Save from overwriting the record.
 */
#include "run/device_identity.h"

#include <QCryptographicHash>

#include "engine/core/prompter.h"
#include "foundation/format.h"
#include "foundation/path_utils.h"
#include "foundation/system_errors.h"
#include "foundation/translation.h"
#include "platform/archive_ledger.h"
#include "platform/block_device.h"
#include "platform/mount_table.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "platform/replace_file.h"
#include "platform/volumes.h"
#include "platform/win_errors.h"
#include "platform/whole_file.h"

namespace {

// Names and identities may hold any byte, a tab or a line break: each field
// is kept percent-encoded, one entry a line.
QByteArray EncodeField(const QString& text) { return EncodeFileName(text).toPercentEncoding("/:@+, "); }
// Undoes EncodeField in reverse order, percent signs first. A tab inside a name is stored as %09
// and so comes back only after the line was split at the real tabs.
QString DecodeField(const QByteArray& field) { return DecodeFileName(QByteArray::fromPercentEncoding(field)); }

// A relative name is completed with the current directory at the time of the call, so the same
// name can give another result after a directory change.
QString AbsoluteName(const QString& name) {
  return name.startsWith(kPathDelim) ? name : AddTrailingDelimiter(GetCurrentDir()) + name;
}

}  // namespace

// Builds "type id root folder", for example "ext4 device 8:1 root /" for a disk without a readable
// UUID. CheckDevice compares this text as a whole, so a change to its wording would make every
// kept entry look like a changed device.
QString VolumeIdentity(const QString& path) {
  const QString p = NormalizeMountPath(AbsoluteName(path));
  const TMountTable table = ReadMountTable();
  const qsizetype i = p.isEmpty() ? -1 : FindMountOf(table, p);
  if (i < 0) return {};
  const TMountEntry& m = table[i];
  QString id;
  if (m.Source.startsWith(QLatin1String("/dev/"))) {
    TVolumeProbe probe;
    id = ProbeVolume(m.Source, probe) && !probe.Uuid.isEmpty()
             ? QStringLiteral("uuid ") + probe.Uuid
             : QStringLiteral("device %1:%2").arg(m.Major).arg(m.Minor);
  } else {
    // Anonymous device numbers change with every mount; the source names it.
    id = QStringLiteral("source ") + m.Source;
  }
  return m.FsType + QLatin1Char(' ') + id + QStringLiteral(" root ") + m.Root;
}

TDeviceState::TDeviceState(const QString& taskFile) {
  if (taskFile.isEmpty()) return;
  // One task file under any spelling ("dir/../t.buj", a link to it) is one record.
  task_ = NormalizeMountPath(AbsoluteName(taskFile));
  // When the path cannot be normalised, the absolute spelling names the record instead.
  if (task_.isEmpty()) task_ = AbsoluteName(taskFile);
  // Sixteen hex digits are the first 64 bits of the hash. They give a short file name of fixed
  // length, but not a proof of identity, which is why the Task line is compared as well.
  const QByteArray hash = QCryptographicHash::hash(EncodeFileName(task_), QCryptographicHash::Sha256).toHex().left(16);
  file_ = ExtractFilePath(DefaultArchiveLedgerFile()) + QStringLiteral("devices/") + QString::fromLatin1(hash) +
          QStringLiteral(".txt");
  QByteArray text;
  const int code = ReadFileBytes(file_, text);
  // No record yet is the normal state of a first run: error_ stays empty, so checks pass and Save
  // may create the file. Any other read error blocks both.
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return;
  if (code != 0) {
    error_ = SystemErrorMessage(code);
    return;
  }
  bool named = false;
  int number = 0;
  for (const QByteArray& line : text.split('\n')) {
    // Blank and comment lines are counted too, so the number in a message matches the line in an
    // editor.
    ++number;
    if (line.isEmpty() || line.startsWith('#')) continue;
    const QList<QByteArray> f = line.split('\t');
    if (!named) {
      // The first entry names the task; a record of another task (a hash collision) is not ours.
      if (f.size() != 2 || f[0] != "Task") {
        error_ = Format(Tr("line %u is not the task's name"), {number});
      } else if (DecodeField(f[1]) != task_) {
        error_ = Tr("it belongs to another task file");
      }
      if (!error_.isEmpty()) break;
      named = true;
      continue;
    }
    if (f.size() != 3 || f[0].isEmpty() || f[1].isEmpty() || f[2].isEmpty()) {
      error_ = Format(Tr("line %u is not an entry"), {number});
      break;
    }
    entries_.append({DecodeField(f[0]), DecodeField(f[1]), DecodeField(f[2])});
  }
  // An empty file, or one with comments only, is an error and not the same as a missing record.
  if (error_.isEmpty() && !named) error_ = Tr("it names no task");
  // Entries read before the bad line are dropped too, so a damaged record is never used in part.
  if (!error_.isEmpty()) entries_.clear();
}

QString TDeviceState::Kept(const QString& key, const QString& path) const {
  for (const TEntry& e : entries_)
    if (e.Key == key && e.Path == path) return e.Identity;
  return {};
}

// Identity must not be empty, although VolumeIdentity can return an empty one: the constructor
// rejects a line with an empty field, and with it the whole record. An existing pair of key and
// path is overwritten, which keeps the pair unique.
void TDeviceState::Set(const QString& key, const QString& path, const QString& identity) {
  for (TEntry& e : entries_)
    if (e.Key == key && e.Path == path) {
      e.Identity = identity;
      return;
    }
  entries_.append({key, path, identity});
}

int TDeviceState::Save() const {
  // Without a task file there is nothing to keep, and that counts as success.
  if (file_.isEmpty()) return 0;
  if (!error_.isEmpty()) return ERROR_INVALID_DATA;
  QByteArray text =
      "# Vaultkeep: the devices of the last completed backup of a task. Remove a line (or this file)\n"
      "# when that folder really moved to another disk.\n"
      "Task\t" + EncodeField(task_) + '\n';
  for (const TEntry& e : entries_)
    text += EncodeField(e.Key) + '\t' + EncodeField(e.Path) + '\t' + EncodeField(e.Identity) + '\n';
  // The modes leave the folder and the record to their owner alone, since the record lists the
  // user's paths.
  if (!ForceDirectories(ExtractFilePath(file_), 0700)) return GetLastWinError();
  return ReplaceFileBytes(file_, text, 0600);
}

TDeviceCheck CheckDevice(const TDeviceState& state, const QString& key, const QString& stored, const QString& path,
                         Prompter* prompts) {
  TDeviceCheck c;
  c.Identity = VolumeIdentity(path);
  if (!state.Error().isEmpty()) {
    c.Same = false;
    c.Refusal = {Format(Tr("The devices of the last completed run cannot be read from \"%s\"!"), {state.File()}),
                 state.Error(),
                 Tr("Check that every folder of the task is on its medium, then delete that file")};
    return c;
  }
  const QString kept = state.Kept(key, stored);
  const bool backup = key == kDestDeviceKey || key == kSourceDeviceKey || key == kSubfolderDeviceKey;
  // Only Retry repeats the loop, with the identity read afresh; once it equals the kept one the
  // loop ends and the check passes.
  while (!kept.isEmpty() && !c.Identity.isEmpty() && c.Identity != kept) {
    const QString text =
        Format(backup ? Tr("The device of \"%s\" has changed since the last completed backup!")
                      : Tr("The device of \"%s\" has changed since the last completed run!"),
               {path});
    const QString detail = Tr("Was: ") + kept + Tr(" - now: ") + c.Identity;
    if (prompts) {
      // Buttons: 0 Retry, 1 Ignore, 2 Cancel (also when nobody answers).
      const int answer = prompts->Choose(Tr("Device changed"),
                                         text + QStringLiteral("\r\n") + detail + QStringLiteral("\r\n") +
                                             Tr("Retry when the medium is in place; Ignore to use the new device "
                                                "from now on."),
                                         {Tr("Retry"), Tr("Ignore"), Tr("Cancel")}, 2);
      if (answer == 0) {
        c.Identity = VolumeIdentity(path);
        continue;
      }
      // Same stays true, but the state is const here: the new identity is only handed back, and
      // the question returns at the next run unless the caller passes it to Set and saves.
      if (answer == 1) {
        c.Accepted = text + QStringLiteral(" (") + detail + Tr(") - accepted");
        return c;
      }
    }
    // Reached without a prompter or after Cancel.
    c.Same = false;
    c.Refusal = {text, detail,
                 Format(backup ? Tr("If the backup really moved, answer the retry question with \"Ignore\" or remove "
                                    "the entry \"%s\" from \"%s\"")
                               : Tr("If the folder really moved, answer the retry question with \"Ignore\" or remove "
                                    "the entry \"%s\" from \"%s\""),
                        {stored, state.File()})};
    return c;
  }
  return c;
}

QStringList TDeviceState::KeptBelow(const QString& key, const QString& folder) const {
  // The trailing delimiter keeps "/a/bc" from counting as below "/a/b", and the size test in the
  // loop leaves out the folder itself.
  const QString base = AddTrailingDelimiter(folder);
  QStringList paths;
  for (const TEntry& e : entries_)
    if (e.Key == key && e.Path.size() > base.size() && e.Path.startsWith(base)) paths << e.Path;
  return paths;
}

void TDeviceState::RemoveBelow(const QString& key, const QString& folder) {
  const QString base = AddTrailingDelimiter(folder);
  entries_.removeIf([&](const TEntry& e) { return e.Key == key && e.Path.size() > base.size() && e.Path.startsWith(base); });
}

QStringList DataMountsBelow(const QString& folder) {
  const QString real = NormalizeMountPath(AbsoluteName(folder));
  if (real.isEmpty()) return {};
  const QStringList network = GetNetworkMountPoints();
  QStringList below;
  for (const TMountEntry& m : ReadMountTable()) {
    if (m.MountPoint == real || !IsMountPrefix(real, m.MountPoint)) continue;
    // Network mounts have no "/dev/" source, so they are recognised by their mount point; other
    // sources are passed over.
    if (!m.Source.startsWith(QLatin1String("/dev/")) && !network.contains(m.MountPoint)) continue;
    // One more character is cut for the slash, unless the folder is "/" and already ends in it:
    // "/home" and "/home/a/b" give "a/b".
    const QString rel = m.MountPoint.mid(real.size() + (real.endsWith(kPathDelim) ? 0 : 1));
    if (!rel.isEmpty() && !below.contains(rel)) below << rel;
  }
  return below;
}
