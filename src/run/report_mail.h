#pragma once
// The report mail of a run: its body is collected line by line while the run
// goes (InitMail, AddToMail), and at the end SendMail addresses it, gives it a
// subject, attaches the run log's mail copy as text or zip, and sends it
// through the mail sender. No step of it ends the run or raises for a failed
// delivery: failures go to the run log, and a report that was due and not
// delivered fails the run it reports on. Main thread only.
//
// Calling order: InitMail, AddToMail ..., SendMail (once per run).
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

#include "foundation/date_time.h"
#include "program/interaction.h"
#include "task/mail_data.h"

class Prompter;
class StatusView;
class TQuillpost;
class TRunContext;
class TRunLog;
struct TVkSettings;

class TReportMail {
 public:
  // Log and Prefs (log folder, protocol log switch) must outlive the object:
  // SendMail writes its lines into Log and attaches its mail copy.
  TReportMail(TRunLog& log, const TVkSettings& prefs);
  TReportMail(TRunLog&, const TVkSettings&&) = delete;
  ~TReportMail();
  TReportMail(const TReportMail&) = delete;
  TReportMail& operator=(const TReportMail&) = delete;

  // Nothing when Mm is mmNone; else a new body of two lines: the program with
  // its version (and " - " + Action) and "  ==> Start: " + Dt + " - " + AText.
  void InitMail(TMailMode mm, TDateTime dt, const QString& action, const QString& aText);
  // Adds AText as a body line unless Mm is mmNone.
  void AddToMail(TMailMode mm, const QString& aText);
  const QStringList& Body() const { return body_; }

  // Sends the report when Mm is mmAlways, or mmError and Error: to the
  // recipients of AMailData left after their marks, with the subject of
  // AMailData (or "Vaultkeep: " + ASubj + ATime), the body and AText, and the
  // log's mail copy attached when its LogMode says so. ATask is the task file
  // (its name for "%taskname%"), AStat the status line ("%status%"). The mail
  // copy of the log is closed first in any case. Success, failure and a
  // missing recipient are logged; with IaMode iaPrompt or iaErrorPrompt a
  // failed delivery also shows an error window. Only unexpected exceptions
  // (not a zip error, not a network failure) pass to the caller.
  void SendMail(TMailMode mm, const TMailData& aMailData, TDateTime aTime, TDateTime eTime, const QString& aTask,
                const QString& aSubj, const QString& aText, const QString& aStat, bool error, TInteraction iaMode);
  void SendMail(TMailMode mm, const TMailData& aMailData, TDateTime aTime, TDateTime eTime, const QString& aTask,
                const QString& aSubj, const QString& aText, const QString& aStat, bool error, bool prompt) {
    SendMail(mm, aMailData, aTime, eTime, aTask, aSubj, aText, aStat, error, prompt ? iaPrompt : iaQuiet);
  }

  // Work events of the sender for the message data; the status window shows
  // the share sent while it is visible. A size of 0 shows 100 %.
  void MailStart(int64_t workCountMax);
  void MailProgress(int64_t workCount);
  void MailEnd();
  int64_t MSize = 0;  // size of the message being sent
  bool StatusVisible = false;  // SendMail shows the status window

  // Set by the caller; nullptr = none.
  StatusView* StatusWindow = nullptr;  // shows "Sending mail" unless quiet
  Prompter* Prompts = nullptr;  // the error window and the TLS key questions
  QString Caption;  // title of the status window; empty: the program's name
  // Seconds for the mail session without its message data (each reply and
  // each 64 KiB of the message within it too): the task's time-out; 0 = 60.
  int Timeout = 0;
  // The mail sender; without one, SendMail makes its own with the program's
  // TLS files. Must outlive this object.
  TQuillpost* Sender = nullptr;
  // The run the report is on (its automatic-task slot RunTaskNr): told when
  // the report is not delivered. nullptr = nobody.
  TRunContext* Run = nullptr;
  int RunTaskNr = 0;

 private:
  TQuillpost& MailSender();

  TRunLog& log_;
  const TVkSettings& prefs_;
  QStringList body_;
  std::unique_ptr<TQuillpost> ownSender_;
};

// The recipients of a report: the items of Recipients (split at ",") without
// the empty ones and those marked "*"; those marked "#" only when Error, the
// mark removed; "%username%" replaced by UserName; joined with ",".
QString ReportRecipients(const QString& recipients, bool error, const QString& userName);

// The subject placeholders ("%taskname%", "%username%", "%computername%",
// "%start%", "%end%", "%duration%", "%status%", "%computer%"), matched without
// regard to case. "%duration%" counts whole hours beyond a day.
QString ExpandMailSubject(const QString& pattern, const QString& aTask, TDateTime aTime, TDateTime eTime,
                          const QString& aStat);
