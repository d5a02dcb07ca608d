/*
 * Collects the lines of a run's report and sends them as a mail when the run is over. InitMail
 * starts the body and AddToMail extends it; SendMail then decides by mode and error state whether
 * a mail is due, picks the recipients, fills the sender with subject, body and attachments, and
 * sends. During the transfer the sender calls back into MailStart, MailProgress and MailEnd, which
 * share MSize and the status window. The outcome is written to the run log, and a failed delivery
 * is also reported to Run.
 */
#include "run/report_mail.h"

#include <algorithm>
#include <cmath>

#include "engine/archive/zip_write.h"
#include "engine/core/prompter.h"
#include "engine/core/run_host.h"
#include "engine/net/ftp_connection.h"
#include "engine/net/quillpost.h"
#include "foundation/comma_text.h"
#include "foundation/format.h"
#include "foundation/path_utils.h"
#include "foundation/program_identity.h"
#include "foundation/system_info.h"
#include "foundation/translation.h"
#include "platform/posix_file.h"
#include "program/program_folders.h"
#include "program/program_texts.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "run/run_context.h"
#include "run/run_log.h"
#include "task/status_view.h"

namespace {

const char* const kSendingMail = N_("Sending mail");
constexpr int kDefaultMailTimeout = 60;  // seconds
const char* const kDeliveryError = N_("Error during mail delivery (SMTP: %s:%u)");

QString UserName() { return LogonUserName.isEmpty() ? GetLogonUserName() : LogonUserName; }

// Serves both the mail and its log attachment, so a report that is always sent can carry the log
// after errors only.
bool Wanted(TMailMode mode, bool error) { return mode == mmAlways || (mode == mmError && error); }

// "h:nn:ss" of the time between the two; hours go on beyond a day.
QString DurationText(TDateTime from, TDateTime to) {
  // TDateTime counts days, so the difference times 86400 gives seconds, rounded because fractions
  // of a day are inexact: 1.25 days is 108000 seconds, shown as "30:00:00".
  int64_t secs = std::llround((to - from) * 86400.0);
  // An end before the start, as after the clock was set back, shows as "0:00:00".
  if (secs < 0) secs = 0;
  return QStringLiteral("%1:%2:%3")
      .arg(secs / 3600)
      .arg((secs / 60) % 60, 2, 10, QLatin1Char('0'))
      .arg(secs % 60, 2, 10, QLatin1Char('0'));
}

QString ReplaceWord(const QString& text, QStringView word, const QString& value) {
  if (!text.contains(word, Qt::CaseInsensitive)) return text;
  QString out = text;
  return out.replace(word.toString(), value, Qt::CaseInsensitive);
}

}  // namespace

QString ReportRecipients(const QString& recipients, bool error, const QString& userName) {
  QStringList out;
  for (QString item : recipients.split(QLatin1Char(','))) {
    // Trimmed before the marks are tested, so "ops, #admin, *old" gives "ops" after a good run and
    // "ops,admin" after one with errors.
    item = item.trimmed();
    if (item.isEmpty() || item.startsWith(QLatin1Char('*'))) continue;
    if (item.startsWith(QLatin1Char('#'))) {
      if (!error) continue;
      item = item.mid(1).trimmed();
      if (item.isEmpty()) continue;
    }
    // The user name goes in after the marks are tested, so one that begins with "#" or "*" is not
    // taken for a mark.
    out << ReplaceWord(item, u"%username%", userName);
  }
  return out.join(QLatin1Char(','));
}

QString ExpandMailSubject(const QString& pattern, const QString& aTask, TDateTime aTime, TDateTime eTime,
                          const QString& aStat) {
  const QString computer = GetMachineName();
  const QString stamp = QStringLiteral("yyyy-mm-dd hh:nn");
  QString s = pattern;
  // The words are filled in one by one, so a later word inside the task's name is expanded too.
  s = ReplaceWord(s, u"%taskname%", RemoveFileExt(ExtractFileName(aTask)));
  s = ReplaceWord(s, u"%username%", UserName());
  s = ReplaceWord(s, u"%computername%", computer);
  s = ReplaceWord(s, u"%start%", FormatDateTime(stamp, aTime));
  s = ReplaceWord(s, u"%end%", FormatDateTime(stamp, eTime));
  s = ReplaceWord(s, u"%duration%", DurationText(aTime, eTime));
  s = ReplaceWord(s, u"%status%", aStat);
  s = ReplaceWord(s, u"%computer%", computer);
  return s;
}

TReportMail::TReportMail(TRunLog& log, const TVkSettings& prefs) : log_(log), prefs_(prefs) {}

// Defined here, where TQuillpost is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
TReportMail::~TReportMail() = default;

void TReportMail::InitMail(TMailMode mm, TDateTime dt, const QString& action, const QString& aText) {
  // With mmNone the earlier body is left as it is.
  if (mm == mmNone) return;
  body_.clear();
  QString head = ProgramDisplayName() + BitnessText() + QStringLiteral(" (") +
                 GetProgramVersionText(4, QString()) + QStringLiteral(")");
  if (!action.isEmpty()) head += QStringLiteral(" - ") + action;
  body_ << head;
  body_ << QStringLiteral("  ==> ") + Tr("Start: ") + DateTimeToStr(dt) + QStringLiteral(" - ") + aText;
}

void TReportMail::AddToMail(TMailMode mm, const QString& aText) {
  if (mm != mmNone) body_ << aText;
}

void TReportMail::MailStart(int64_t workCountMax) { MSize = workCountMax; }

void TReportMail::MailProgress(int64_t workCount) {
  if (StatusVisible && StatusWindow) {
    // An empty message has nothing left to send.
    const int percent = MSize > 0 ? int(std::lround(100.0 * double(workCount) / double(MSize))) : 100;
    // The count may run past the announced size, so the share is held within 0 to 100; 3 of 8
    // bytes show as 38.
    StatusWindow->SetProgress(std::clamp(percent, 0, 100));
  }
  // Pumps without a status window too, so the host gets its turn during a long transfer.
  RunHost::current().pump();
}

void TReportMail::MailEnd() {
  if (StatusVisible && StatusWindow) StatusWindow->SetProgress(100);
}

TQuillpost& TReportMail::MailSender() {
  // A sender set by the caller wins. Otherwise one is made at the first need and kept for later
  // calls, which is why SendMail clears the body and attachments before filling them.
  if (Sender) return *Sender;
  if (!ownSender_)
    ownSender_ = std::make_unique<TQuillpost>(ProgramDir, kFtpRootCertFile, kFtpClientCertFile, kFtpClientKeyFile,
                                              QString::fromLatin1(kFtpClientKeyPassword));
  return *ownSender_;
}

void TReportMail::SendMail(TMailMode mm, const TMailData& aMailData, TDateTime aTime, TDateTime eTime,
                           const QString& aTask, const QString& aSubj, const QString& aText, const QString& aStat,
                           bool error, TInteraction iaMode) {
  // The copy is closed so that it can be attached (and is complete).
  if (log_.TempProt) log_.CloseMailLog();
  const bool quiet = IsQuietMode(iaMode);
  if (!Wanted(mm, error)) return;

  const TMailData& d = aMailData;
  // An empty TempLogName means there is no copy of the log to attach.
  const bool attachLog = Wanted(d.LogMode, error) && !log_.TempLogName.isEmpty();
  if (log_.CurrentLogMode() >= 3) {
    // The logged mode has 4 added when the run had errors, so the line shows both facts in one
    // number.
    QString line = QStringLiteral("  ==> ") +
                   Format(Tr("Preparing mail delivery (Mode: %u - SMTP: %s:%u - Security: %s)"),
                          {int(mm) + (error ? 4 : 0), d.SMTP, d.Port, GetMailSecurityName(d.SecureMode)});
    if (attachLog) {
      line += QStringLiteral(" ") + Tr("with attached log");
      if (d.ZipMode != zmNo) line += QStringLiteral(" (") + QStringLiteral("zip") + QStringLiteral(")");
    }
    log_.WriteToLog(3, line);
  }

  TQuillpost& mail = MailSender();
  mail.OnBeginSend = [this](int64_t size) { MailStart(size); };
  mail.OnSending = [this](int64_t count) { MailProgress(count); };
  mail.OnEndSend = [this] { MailEnd(); };
  // One refused address does not keep the mail from the others; it is listed in ErrorList and
  // still makes the delivery count as failed below.
  mail.ContinueOnFailedRecipient = true;
  // Questions already set on a sender are kept.
  if (!mail.Questions) mail.Questions = Prompts;

  const QString recipients = ReportRecipients(d.Recipients, error, UserName());
  // A list made up of "#" items only ends here after a run without errors.
  if (recipients.isEmpty()) {
    log_.WriteToLog(1, QStringLiteral("  *** ") +
                           Tr("No recipients specified to receive a mail after backup without errors"));
    return;
  }

  if (!quiet && StatusWindow) {
    StatusWindow->ShowStatus(Caption.isEmpty() ? ProgramDisplayName() : Caption, Tr(kSendingMail), false, 0);
    StatusVisible = true;
  }
  QString zipName;
  // Undoes the window, the protocol log and the temporary zip on each way out, exceptions
  // included. It holds zipName by reference, so a name assigned later is seen, and zipName must be
  // declared before it to be alive when the destructor runs.
  struct TCleanUp {
    TReportMail& self;
    TQuillpost& mail;
    QString& zip;
    ~TCleanUp() {
      if (self.StatusVisible && self.StatusWindow) self.StatusWindow->Close();
      self.StatusVisible = false;
      mail.SetWriteLogFile(false);
      if (!zip.isEmpty()) DeleteFilePath(zip);
    }
  } cleanUp{*this, mail, zipName};

  mail.Subject = d.Subject.isEmpty()
                     ? QStringLiteral("Vaultkeep: ") + aSubj + DateTimeToStr(aTime)
                     : ExpandMailSubject(d.Subject, aTask, aTime, eTime, aStat);
  mail.ClearBody();
  // Names in the lines must not start lines of their own.
  for (const QString& line : body_) mail.AddToBody(LogLineText(line));
  if (!aText.isEmpty()) mail.AddToBody(aText);
  mail.ContentType = ctUtf8;
  AddressMail(mail, d, recipients);
  // A Timeout of 0 or less becomes 60 seconds, 60000 ms, and the one value sets all three limits.
  const int timeoutMs = (Timeout > 0 ? Timeout : kDefaultMailTimeout) * 1000;
  mail.ConnectTimeout = mail.ReadTimeout = mail.SessionTimeout = timeoutMs;
  mail.Priority = error ? TMessagePriority::mpHigh : TMessagePriority::mpNormal;
  QString logDir;
  GetLogDir(prefs_.Directories, logDir);
  mail.SetLogname(AddTrailingDelimiter(logDir) + QStringLiteral("VkSmtp.log"));
  mail.SetWriteLogFile(prefs_.OtherSettings.SMTPLog);

  mail.Attachments.Clear();
  QStringList attached;
  if (attachLog) {
    if (d.ZipMode == zmNo) {
      attached << log_.TempLogName + QStringLiteral("|text/plain; charset=utf-8");
    } else {
      // The archive lies beside the log copy under the same base name, "run.log" giving "run.zip".
      const QString zip = ReplaceFileExt(log_.TempLogName, QStringLiteral(".zip"));
      const QByteArray password = d.ZipMode == zmEncrypt ? d.CryptKey.toUtf8() : QByteArray();
      try {
        // Noted before the writer starts, so that a half-written archive is deleted as well.
        zipName = zip;
        TZipWrite z(zip, ExtractFilePath(log_.TempLogName), password);
        z.SetTempDir(ExtractFilePath(log_.TempLogName));
        z.AddFile(log_.TempLogName, true);
        // Must follow AddFile, since a zip's directory lists the entries written before it.
        z.WriteDirectory();
      } catch (const EZipError& e) {
        // A failed zip is only logged; the mail still goes out.
        log_.WriteToLog(1, QStringLiteral("  *** ") +
                               Format(Tr("Error creating zip compressed log file as mail attachment (%s)"),
                                      {e.Message()}));
      }
      if (FileExists(zip)) attached << zip + QStringLiteral("|zip");
    }
  }
  // The task's own attachments go along whatever the log mode says; files that do not exist are
  // left out silently.
  for (const QString& item : CommaTextToList(d.Attachments))
    if (!item.isEmpty() && FileExists(item)) attached << item;
  mail.Attachments.SetAttachedFiles(attached);

  bool sent = false;
  try {
    sent = mail.Send();
  } catch (...) {
    // An exception counts as a failed delivery, so the reporting below still runs.
    sent = false;
  }
  // Send may succeed for some recipients while others were refused, so an empty error list is
  // required too.
  const bool delivered = sent && mail.ErrorList().isEmpty();
  if (!delivered && Run) Run->ReportMailFailed(Tr("the report mail was not delivered"), RunTaskNr);
  // Closed here and not left to cleanUp, so that the window is gone before an error message
  // appears; clearing StatusVisible keeps cleanUp from closing it again.
  if (StatusVisible && StatusWindow) StatusWindow->Close();
  StatusVisible = false;

  if (delivered) {
    log_.WriteToLog(1, QStringLiteral("  ==> ") + Format(Tr("Mail notifications were sent to: %s"),
                                                         {recipients}));
    return;
  }
  const QString failure = Format(Tr(kDeliveryError), {d.SMTP, d.Port});
  log_.WriteToLog(1, QStringLiteral("  *** ") + failure);
  // The reason (the server's reply or the system error) at every level.
  for (const TSendError& e : mail.ErrorList()) {
    QString text = e.ErrMsg;
    if (e.ErrType == seFailedRecipient) {
      // For a refused recipient ErrMsg holds the address, so it is put into a sentence, with the
      // server's reply in brackets if there is one.
      text = Format(Tr("Could not deliver mail to %s!"), {e.ErrMsg});
      if (!e.Reply.isEmpty()) text += QStringLiteral(" (") + e.Reply + QLatin1Char(')');
    }
    log_.WriteToLog(1, QStringLiteral("      - ") + text);
  }
  // Reached when Send threw or returned false without listing an error.
  if (mail.ErrorList().isEmpty()) log_.WriteToLog(1, QStringLiteral("      - ") + Tr("Unknown error"));
  // Comes last, so the log already holds the reasons while the message waits for the user.
  if ((iaMode == iaPrompt || iaMode == iaErrorPrompt) && Prompts) Prompts->ShowError(failure, 0);
}
