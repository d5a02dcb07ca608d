/*
 * Words the messages about FTP listing entries that were left out, repeated or retried, and
 * settles which entry wins when several share a local name. The text functions only translate and
 * fill in a pattern; NewestOfLocalName compares times, marks the losers and adds a line for each
 * to the caller's notes.
 */
#include "tools/ftp_listing_notes.h"

#include <QHash>

#include "engine/net/net_text.h"
#include "foundation/format.h"
#include "foundation/translation.h"

QString FtpLeftOutText(const TFtpListingNote& note, TFtpTool tool) {
  QString text;
  const bool noName = note.Kind == TFtpListingNote::NoPlainName;
  switch (note.Kind) {
    // A repeated name leaves no entry out, so it ends here with an empty text, before Format.
    case TFtpListingNote::Repeated: return QString();
    case TFtpListingNote::NoPlainName:
    case TFtpListingNote::NoValidSize:
      switch (tool) {
        case TFtpTool::Restore:
          text = noName ? Tr("Not restored, the FTP server listed no plain file name: \"%s\"")
                        : Tr("Not restored, the FTP server listed no valid size for \"%s\"");
          break;
        case TFtpTool::Verify:
          text = noName ? Tr("Not verified, the FTP server listed no plain file name: \"%s\"")
                        : Tr("Not verified, the FTP server listed no valid size for \"%s\"");
          break;
        case TFtpTool::Cleanup:
          text = noName ? Tr("Not deleted, the FTP server listed no plain file name: \"%s\"")
                        : Tr("Not deleted, the FTP server listed no valid size for \"%s\"");
          break;
      }
  }
  return Format(text, {ShowControlChars(note.Name)});
}

QString FtpRepeatedText(const QString& name) {
  return Format(Tr("The FTP server listed \"%s\" more than once: its newest entry is taken"), {ShowControlChars(name)});
}

QString FtpRetryText(const QString& error) {
  return Format(Tr("The FTP server did not answer or the connection was lost, trying again: %s"), {error});
}

std::vector<bool> NewestOfLocalName(const TFileList& files, QStringList& notes) {
  auto time = [&](int i) {
    const TFtpFileInfo& info = *files.Objects(i);
    // A GMT time below 0.1 counts as not set, and FModifiedDate stands in for it.
    return info.FModifiedDateGMT >= 0.1 ? info.FModifiedDateGMT : info.FModifiedDate;
  };
  std::vector<bool> taken(size_t(files.Count()), true);
  QHash<QString, int> newest;
  for (int i = 0; i < files.Count(); ++i) {
    const auto seen = newest.find(files.Strings(i));
    if (seen == newest.end()) {
      newest.insert(files.Strings(i), i);
      continue;
    }
    // On equal times the earlier entry stays. Times 5, 7, 6 under one name drop entry 0, then
    // entry 2, and leave newest at 1.
    const int older = time(i) > time(*seen) ? *seen : i;
    if (older == *seen) *seen = i;
    taken[size_t(older)] = false;
  }
  // A second pass, because the winner is known only now: with times 5, 6, 7 the note for entry 0
  // must name entry 2, not entry 1.
  for (int i = 0; i < files.Count(); ++i)
    if (!taken[size_t(i)])
      notes << Format(Tr("Left out, \"%s\" stands for the same name as the newer \"%s\""),
                      {ShowControlChars(files.Objects(i)->FFileName),
                       ShowControlChars(files.Objects(newest.value(files.Strings(i)))->FFileName)});
  return taken;
}
