#pragma once
// The command line of one start: task arguments, options and option files.
//
// An argument is an option when it starts with "-", or with "/" followed by
// letters only up to the first ":" or its end ("/home/u/a.buj" is a task).
// After the "-" or "/" comes a keyword, compared without regard to case, of
// which any leading part is accepted; a keyword that takes a value is written
// keyword ":" value, the value being everything after the first colon.
// Keywords are tried in a fixed order and the first that matches wins, so
// "/p" is "portable" and "/s" is "sched". An argument "@name" is an option
// file whose lines are further arguments at its place. Anything else is a
// task argument: a task file name or an automatic-task selector ("#", "#0",
// "#1" to "#16"). An unknown option, or a value an option does not know,
// changes nothing (a -prompt value gives the delayed close) and is kept in
// NotUnderstood for the start to name.
//
// Plain functions on values; no state. Main thread (random delays, clock).
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "engine/copy_thread.h"
#include "program/interaction.h"
#include "program/vk_settings.h"
#include "task/time_period.h"

class Prompter;

// Start flags of a command line, or-ed (ScanCommandLine).
enum TStartFlag : uint8_t {
  sfBatch = 0x01,     // a run that needs no user: force, clean, restore, verify, showlog, directory
  sfAuto = 0x02,      // automatic start: auto
  sfOtherIni = 0x04,  // own program INI: ini, portable
  sfRunSelf = 0x08,   // a second start told to run its task itself (never set by the command line)
  sfEndMode = 0x10,   // end mode given: end
  sfEdit = 0x20,      // edit a task: edit
  sfElevate = 0x40,   // restart elevated: elevate
};

enum TSuspendMode { smNone, smStandby, smHibernate };
// Place of the status window: default (preferences), normal, behind, on top.
enum TStatusStyle { ssDefault, ssNormal, ssBehind, ssOnTop };

// The values a command line sets, with the defaults of a start without options.
struct TCmdValues {
  bool IsPortable = false;
  TDownMode LogOffMode = dmNone;
  bool LockDown = false;  // lock the workstation while the backup runs
  TSuspendMode SuspendMode = smNone;
  int StartApp = 0;  // 1 scheduler, 2 postwarden, 3 vkstarter, 4 vkplaner, 5 vkmon
  TThreadPriority BuThPr = tpNormal;
  QString IniName, AltZip, DirName, SubDir, SDir, TDir, LDir;  // environment variables expanded
  QString User, Pwd;
  QString ReplSDrv;  // as given
  int StartDelay = 0;  // seconds
  TTimePeriod tp{tmOff, trModify, 1, 0.25, 0, 0};
  TStatusStyle StatusStyle = ssDefault;
  int64_t Wt = -1;         // seconds the final status window stays; -1 = not given
  int64_t VkInstance = 0;  // child number in a parallel run
  int BuM = 0;             // backup mode: 1 full, 2 differential, 3 incremental; 0 = the task's
  int64_t Pm = -1;         // log-mode word; -1 = not given
  bool AllowAction = true;
  int64_t NoActionOnError = 0;  // bits of exit codes after which the end action is skipped
  bool DoEdit = false;
  TInteraction InterActiveMode = iaNone;
  bool NoSplash = false;
  bool SoundOn = true;
  bool UpdateCheck = true;
  bool UseDarkMode = false;
  bool StayRun = false;
  bool NoAutoMenu = false;
  bool BuParallel = false;
  bool StartTask = false, ProtTask = false, ForceTask = false;
  bool CleanTask = false, VerifyTask = false, RestTask = false;
  bool DelTemp = true;
  bool ResetForm = false;
  bool TrustOthers = false;  // a run as root uses task files and programs other users may change
  // Task arguments in order as comma text (CommaTextToList reads it back).
  // After a leading selector no further task argument is taken.
  QString CmdTasks;
  QStringList Given;          // the arguments as given (ParseCommandLine)
  QStringList NotUnderstood;  // options, or option values, not understood, as given
  // Option files a start as root did not read: another user may change them.
  QStringList Refused;
};

// Whether Args ask for the program's switches: "--help", "-h", "-?" or "/?"
// ("/h" stays the abbreviation of "hide").
bool IsHelpRequest(const QStringList& args);
// The usage text with every switch, one a line, ending in a line break.
QString CommandLineHelp();

// Whether Arg is an option ("-..." or "/letters[:...]").
bool IsCmdOption(const QString& arg);
// The keyword the parser takes the option Arg for, in full: "end" for
// "/e:re", "portable" for "/", "force" for "-f"; empty when Arg is no option
// or matches none. Value gets the value of a value option, else "".
QString CmdOptionKeyword(const QString& arg, QString& value);
// Whether Arg selects automatic tasks: "#", "#0" or "#1" to "#16" (one or two digits).
bool IsTaskSelector(const QString& arg);

// One argument into Values; an empty argument is ignored, an "@name" argument
// is taken as a task argument (option files are expanded by the caller).
void ParseCmdOption(const QString& arg, TCmdValues& values);

// Every argument in order; option files are expanded, each of their lines
// taken as one argument, but never "-trust": only the command line itself
// vouches for other users' files. ProgramName names the INI of a portable start.
// Returns the messages for option files that were not found (the start goes on),
// refused (their names also in Values.Refused) or that say "-trust".
QStringList ParseCommandLine(const QStringList& args, const QString& iniDir, TCmdValues& values,
                             const QString& programName = QStringLiteral("vaultkeep"));

// The start flags of one argument (0 for anything but an option).
uint8_t ClassifyParam(const QString& arg);
// The or-ed start flags of all arguments (option files expanded, missing ones
// skipped; looked up by their own name only). Rebuilt: the arguments as given
// without "elevate" ones, for a restart of the program.
uint8_t ScanCommandLine(const QStringList& args, QStringList& rebuilt);

// The lines of the option file Name: of each line the text before the first
// ";", trimmed; empty ones dropped. Name is used as given; when no such file
// exists and Name is relative, it is looked up in IniDir (when not empty).
// False when neither exists or the file cannot be read (larger than 1 MiB included).
// A start as root reads no file that another user may change unless Trusted
// (the command line says "-trust"): false, and Refusal says why.
bool ReadParamFile(const QString& name, const QString& iniDir, QStringList& lines, bool trusted = false,
                   QString* refusal = nullptr);
// Whether Args themselves (not their option files) say "-trust".
bool TrustsOtherUsers(const QStringList& args);
// The message for an option file that was not found.
QString ParamFileNotFoundText(const QString& name);

// Each argument in double quotes (control characters left out), comma-separated.
QString QuotedArgs(const QStringList& args);
// The line that names the words of a command line not understood.
QString NotUnderstoodText(const QStringList& words);

// The first argument that is neither an option nor an option file; empty when none.
QString FirstTaskParam(const QStringList& args);

// "yyyymmdd" at the start of Text into Date; the eight characters are removed
// from Text whether or not they make a valid date.
bool ParseCmdDate(QString& text, TDateTime& date);
// A time slot: [C|B] then a date span "yyyymmdd[?yyyymmdd]", "+date", "-date",
// "Dn", "On", "Tdate", "U", or any other letter (asked at run time).
void ParseTimeSlot(const QString& text, TTimePeriod& period);
// The question a run asks for "-timeslot" without a slot: a line of text
// through Prompts, read as ParseTimeSlot reads it (empty: the task's own
// slots); false when cancelled. Prompts must outlive the result.
std::function<bool(TTimePeriod& period)> TimeSlotQuestion(Prompter& prompts);
// Seconds: leading digits, then up to two letters: "M" minutes, "R" a random
// number from 1 to that many seconds.
int ParseDelay(const QString& text);
