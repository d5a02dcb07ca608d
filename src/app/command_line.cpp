/*
 * Turns the program's arguments into TCmdValues. ParseCommandLine takes them in order, puts the
 * lines of an "@" file in that argument's place and gives each to ParseOne, which separates task
 * names from options. MatchOption finds an option's row in kOptions, and SetValueOption or
 * SetFlagOption stores its effect, so a later option generally replaces an earlier one.
 * ScanCommandLine is a separate, coarser pass that only collects flag bits through ClassifyParam,
 * with its own order of tests. ParseTimeSlot and ParseDelay read the two values that have a small
 * syntax of their own.
 */
#include "app/command_line.h"

#include <QByteArray>
#include <QChar>
#include <QRandomGenerator>
#include <QStringView>
#include <algorithm>
#include <limits>

#include "engine/core/prompter.h"
#include "foundation/comma_text.h"
#include "foundation/format.h"
#include "foundation/date_time.h"
#include "foundation/mem_ini_file.h"
#include "foundation/string_utils.h"
#include "foundation/translation.h"
#include "platform/posix_file.h"
#include "run/log_names.h"
#include "run/root_trust.h"

namespace {

enum TOptKind { okFlag, okValue };

struct TOption {
  const char16_t* keyword;
  TOptKind kind;
};

// Match order: a short abbreviation means the first keyword here that begins with it.
enum TOptId {
  oPortable, oEnd, oSuspend, oSched, oStartApp, oSpeed, oIni, oZipName, oTaskDir, oBackupDir, oDirectory,
  oTempDir, oDelay, oTimeSlot, oGap, oStatus, oWait, oXInst, oMode, oLang, oLogMode, oLogDir, oNoAction,
  oErrActions, oEdit, oPrompt, oQuiet, oHide, oNoSound, oNoUpdate, oDark, oStay, oDisable, oParallel, oUser,
  oStartMode, oReplDrive, oRetain, oReset, oTrust, oCount
};

// Rows are indexed by TOptId, so both lists must keep the same order, and moving a row changes
// what abbreviations mean. The row without a keyword is oStartMode; it stands before "retain" and
// "reset", so "-r" means "restore".
const TOption kOptions[oCount] = {
    {u"portable", okFlag}, {u"end", okValue},       {u"suspend", okValue},   {u"sched", okFlag},
    {u"startapp", okValue}, {u"speed", okValue},    {u"ini", okValue},       {u"zipname", okValue},
    {u"taskdir", okValue},  {u"backupdir", okValue}, {u"directory", okValue}, {u"tempdir", okValue},
    {u"delay", okValue},    {u"timeslot", okValue}, {u"gap", okValue},       {u"status", okValue},
    {u"wait", okValue},     {u"xinst", okValue},    {u"mode", okValue},      {u"lang", okValue},
    {u"logmode", okValue},  {u"logdir", okValue},   {u"noaction", okFlag},   {u"erractions", okValue},
    {u"edit", okFlag},      {u"prompt", okValue},   {u"quiet", okFlag},      {u"hide", okFlag},
    {u"nosound", okFlag},   {u"noupdate", okFlag},  {u"dark", okFlag},       {u"stay", okFlag},
    {u"disable", okFlag},   {u"parallel", okFlag},  {u"user", okValue},      {nullptr, okFlag},
    {u"repldrive", okValue}, {u"retain", okFlag},   {u"reset", okFlag},     {u"trust", okFlag},
};

// The six start modes share one table entry; the last one given wins.
const char16_t* const kStartModes[] = {u"auto", u"showlog", u"force", u"clean", u"verify", u"restore"};

// Whether Part is a leading part of Keyword (the empty text is one of every keyword).
bool Abbreviates(QStringView part, QStringView keyword) {
  return part.size() <= keyword.size() && keyword.startsWith(part, Qt::CaseInsensitive);
}

// A flag takes no value: "quiet:1" is no leading part of "quiet", so it does not match.
bool IsFlag(QStringView body, const char16_t* keyword) { return Abbreviates(body, keyword); }

// A value option needs its colon: "/s" is the flag "sched", not "suspend" without a value.
bool IsValue(QStringView body, const char16_t* keyword, QString& value) {
  // Only the first colon separates keyword and value; later ones stay in the value, as paths and
  // the "user" option need. Value is written only on a match, so a failed row leaves nothing
  // behind.
  const qsizetype colon = body.indexOf(u':');
  if (colon < 0 || !Abbreviates(body.left(colon), keyword)) return false;
  value = body.mid(colon + 1).toString();
  return true;
}

bool Matches(QStringView body, const TOption& opt, QString& value) {
  if (opt.keyword == nullptr) {
    for (const char16_t* mode : kStartModes)
      if (IsFlag(body, mode)) return true;
    return false;
  }
  return opt.kind == okFlag ? IsFlag(body, opt.keyword) : IsValue(body, opt.keyword, value);
}

// The entry of kOptions that Body (an option without its "/" or "-") means;
// oCount when none. Value gets a value option's value.
int MatchOption(QStringView body, QString& value) {
  // The first matching row wins. A value row without a colon is passed over, so "-e" skips "end"
  // and means "edit", while "-e:s" means "end".
  for (int i = 0; i < oCount; ++i)
    if (Matches(body, kOptions[i], value)) return i;
  return oCount;
}

bool SameWord(const QString& value, const char16_t* word) { return value.compare(word, Qt::CaseInsensitive) == 0; }

// Left-trimmed, up to the first blank, as a 64-bit integer; Def when empty or not a number.
int64_t CmdNumber(const QString& value, int64_t def) {
  QString s = value;
  return CutNextInt64(s, u' ', def);
}

QString Expanded(const QString& value) {
  QString result;
  ExpandEnvVars(value, result);
  return result;
}

bool SetEndMode(const QString& value, TCmdValues& v) {
  // An empty value would abbreviate "shutdown": it changes nothing instead.
  if (value.isEmpty()) return false;
  // The order of these tests settles short forms: "s" is shutdown but "st" standby, "lo" is
  // lockdown but "log" logoff, "h" is hybrid but "hi" hibernate. The last two words set
  // SuspendMode and leave LogOffMode alone.
  if (Abbreviates(value, u"shutdown")) {
    v.LogOffMode = dmShutdown;
  } else if (Abbreviates(value, u"lockdown")) {
    v.LogOffMode = dmShutdown;
    v.LockDown = true;
  } else if (Abbreviates(value, u"logoff")) {
    v.LogOffMode = dmLogOff;
  } else if (Abbreviates(value, u"hybrid")) {
    v.LogOffMode = dmHybrid;
  } else if (Abbreviates(value, u"restart")) {
    v.LogOffMode = dmRestart;
  } else if (Abbreviates(value, u"poweroff")) {
    v.LogOffMode = dmPowerOff;
  } else if (Abbreviates(value, u"idleoff")) {
    v.LogOffMode = dmIdleOff;
  } else if (Abbreviates(value, u"standby")) {
    v.SuspendMode = smStandby;
  } else if (Abbreviates(value, u"hibernate")) {
    v.SuspendMode = smHibernate;
  } else {
    return false;
  }
  return true;
}

bool SetSuspendMode(const QString& value, TCmdValues& v) {
  // Unlike the "end" option, this one wants the whole word; "-suspend:st" is refused and changes
  // nothing.
  if (SameWord(value, u"standby"))
    v.SuspendMode = smStandby;
  else if (SameWord(value, u"hibernate"))
    v.SuspendMode = smHibernate;
  else
    return false;
  return true;
}

bool SetStartApp(const QString& value, TCmdValues& v) {
  const char16_t* const apps[] = {u"scheduler", u"postwarden", u"vkstarter", u"vkplaner", u"vkmon"};
  for (int i = 0; i < 5; ++i)
    if (SameWord(value, apps[i])) {
      // StartApp is the word's place counted from 1, so the order of the array matters; the flag
      // "sched" sets the same 1 as "scheduler" does here.
      v.StartApp = i + 1;
      return true;
    }
  return false;
}

// False when the value is none of the words the option knows (the option
// then keeps its effect for such a value, if any).
bool SetValueOption(TOptId id, const QString& value, TCmdValues& v) {
  switch (id) {
    case oEnd: return SetEndMode(value, v);
    case oSuspend: return SetSuspendMode(value, v);
    case oStartApp: return SetStartApp(value, v);
    case oSpeed:
      if (SameWord(value, u"fast"))
        v.BuThPr = tpHigher;
      else if (SameWord(value, u"slow"))
        v.BuThPr = tpLowest;
      else
        return false;
      break;
    // Variables in path values are expanded at once, so TCmdValues holds the result and not the
    // text as typed.
    case oIni: v.IniName = Expanded(value); break;
    case oZipName: v.AltZip = Expanded(value); break;
    case oTaskDir: v.DirName = Expanded(value); break;
    case oBackupDir: v.SubDir = Expanded(value); break;
    case oDirectory:
      v.SDir = Expanded(value);
      // Naming a folder also sets what "-force" sets. A start mode given later assigns ForceTask
      // anew.
      v.ForceTask = true;
      break;
    case oTempDir: v.TDir = Expanded(value); break;
    // A random delay is drawn here, once, while parsing; StartDelay then holds a fixed number of
    // seconds.
    case oDelay: v.StartDelay = ParseDelay(value); break;
    case oTimeSlot:
    // Both keywords fill the same period, and a second one replaces the first entirely. A bad slot
    // shows as tmError in the period, not as a word that was not understood.
    case oGap: ParseTimeSlot(value, v.tp); break;
    case oStatus:
      if (SameWord(value, u"normal"))
        v.StatusStyle = ssNormal;
      else if (SameWord(value, u"behind"))
        v.StatusStyle = ssBehind;
      else if (SameWord(value, u"ontop"))
        v.StatusStyle = ssOnTop;
      else
        return false;
      break;
    // A missing or unreadable number gives 5, the default that the help text names.
    case oWait: v.Wt = CmdNumber(value, 5); break;
    case oXInst: v.VkInstance = CmdNumber(value, 0); break;
    case oMode:
      if (SameWord(value, u"full"))
        v.BuM = 1;
      else if (SameWord(value, u"differential"))
        v.BuM = 2;
      else if (SameWord(value, u"incremental"))
        v.BuM = 3;
      else
        return false;
      break;
    case oLang: break;  // read by the language set-up
    case oLogMode: v.Pm = CmdNumber(value, 0); break;
    case oLogDir: v.LDir = Expanded(value); break;
    case oErrActions: v.NoActionOnError = CmdNumber(value, 0); break;
    case oPrompt:
      if (SameWord(value, u"wait"))
        v.InterActiveMode = iaPrompt;
      else if (SameWord(value, u"quiet"))
        v.InterActiveMode = iaQuiet;
      else if (SameWord(value, u"error"))
        v.InterActiveMode = iaErrorPrompt;
      else if (SameWord(value, u"silent"))
        v.InterActiveMode = iaQuietError;
      else {
        // Any other word works as "delay", but only "delay" itself returns true; the rest are also
        // reported as not understood.
        v.InterActiveMode = iaDelay;
        return SameWord(value, u"delay");
      }
      break;
    case oUser: {
      const qsizetype colon = value.indexOf(u':');
      // The value is split at its first colon, so a password may contain colons: "name:a:b" gives
      // the password "a:b". Without a colon an earlier password is cleared.
      v.User = colon < 0 ? value : value.left(colon);
      v.Pwd = colon < 0 ? QString() : value.mid(colon + 1);
      break;
    }
    case oReplDrive: v.ReplSDrv = value; break;
    default: break;
  }
  return true;
}

void SetFlagOption(TOptId id, QStringView body, TCmdValues& v, const QString& programName) {
  switch (id) {
    case oPortable:
      v.IsPortable = true;
      // Only names still empty are filled, so "-ini", "-taskdir" and "-logdir" win whether they
      // come before or after "-portable". Unlike those values, these texts are stored with their
      // placeholder unexpanded.
      if (v.IniName.isEmpty()) v.IniName = QStringLiteral("%progpath%/") + programName + QStringLiteral(".ini");
      if (v.DirName.isEmpty()) v.DirName = QStringLiteral("%progpath%/tasks");
      if (v.LDir.isEmpty()) v.LDir = QStringLiteral("%progpath%/logs");
      break;
    case oSched: v.StartApp = 1; break;
    case oNoAction: v.AllowAction = false; break;
    case oEdit: v.DoEdit = true; break;
    case oQuiet: v.InterActiveMode = iaQuiet; break;
    case oHide: v.NoSplash = true; break;
    case oNoSound: v.SoundOn = false; break;
    case oNoUpdate: v.UpdateCheck = false; break;
    case oDark: v.UseDarkMode = true; break;
    case oStay: v.StayRun = true; break;
    case oDisable: v.NoAutoMenu = true; break;
    case oParallel: v.BuParallel = true; break;
    case oStartMode:
      // All six are assigned each time, which clears the mode set before. The keywords begin with
      // different letters, so one body sets just one of them.
      v.StartTask = IsFlag(body, kStartModes[0]);
      v.ProtTask = IsFlag(body, kStartModes[1]);
      v.ForceTask = IsFlag(body, kStartModes[2]);
      v.CleanTask = IsFlag(body, kStartModes[3]);
      v.VerifyTask = IsFlag(body, kStartModes[4]);
      v.RestTask = IsFlag(body, kStartModes[5]);
      break;
    case oRetain: v.DelTemp = false; break;
    case oReset: v.ResetForm = true; break;
    case oTrust: v.TrustOthers = true; break;
    default: break;
  }
}

void AddTask(const QString& arg, TCmdValues& v) {
  QStringList tasks = CommaTextToList(v.CmdTasks);
  // The task text is either a slot selector or a list of files. After a leading "#3" further names
  // are therefore dropped.
  if (!tasks.isEmpty() && IsTaskSelector(tasks.first())) return;
  tasks.append(arg);
  // The list goes through comma text and back for each argument, so that a name containing a comma
  // stays one item.
  v.CmdTasks = ListToCommaText(tasks);
}

void ParseOne(const QString& arg, TCmdValues& v, const QString& programName) {
  if (arg.isEmpty()) return;
  if (!IsCmdOption(arg)) {
    AddTask(arg, v);
    return;
  }
  const QStringView body = QStringView(arg).mid(1);
  QString value;
  const int i = MatchOption(body, value);
  if (i < oCount) {
    const TOptId id = static_cast<TOptId>(i);
    if (kOptions[i].kind == okValue && kOptions[i].keyword != nullptr) {
      // Only value options can fail here: the keyword was known but its value was not, and the
      // whole argument is listed as typed.
      if (!SetValueOption(id, value, v)) v.NotUnderstood.append(arg);
    } else {
      SetFlagOption(id, body, v, programName);
    }
    return;
  }
  v.NotUnderstood.append(arg);
}

bool IsParamFile(const QString& arg) { return arg.startsWith(u'@'); }

}  // namespace

QString CmdOptionKeyword(const QString& arg, QString& value) {
  // A matching flag does not write Value, so it is cleared first, or the caller would see the
  // value of an earlier call.
  value.clear();
  if (!IsCmdOption(arg)) return {};
  const QStringView body = QStringView(arg).mid(1);
  const int i = MatchOption(body, value);
  if (i == oCount) return {};
  if (kOptions[i].keyword) return QString::fromUtf16(kOptions[i].keyword);
  // The start modes share a row without a keyword, so the body is compared again to tell which of
  // them was meant.
  for (const char16_t* mode : kStartModes)
    if (IsFlag(body, mode)) return QString::fromUtf16(mode);
  return {};
}

bool IsHelpRequest(const QStringList& args) {
  for (const QString& arg : args) {
    // "-help" as every other option is written, "--help" as other programs write it.
    const QStringView word = QStringView(arg).mid(arg.startsWith(u"--") ? 2 : 1);
    // The word must be complete, in either case of letters; "help" has no row in kOptions, so the
    // parser would not know it.
    if ((arg.startsWith(u'-') || arg.startsWith(u'/')) && word.compare(u"help", Qt::CaseInsensitive) == 0) return true;
    // This has to be asked before parsing, because the parser would take "-h" as a short form of
    // "hide".
    if (arg == u"-h" || arg == u"-?" || arg == u"/?") return true;
  }
  return false;
}

QString CommandLineHelp() {
  // The text is written by hand and not built from kOptions, so a new or changed option needs its
  // line here too. It is one string for Tr, so a changed word changes the text to be translated.
  return Tr(
      "Usage: vaultkeep [OPTION]... TASK[.buj]...\n"
      "Runs backup tasks. An option starts with \"-\" or \"/\"; any leading part of its\n"
      "keyword will do (the first keyword below that begins with it wins); \"@FILE\"\n"
      "reads further arguments from FILE, one a line. A task name without a folder\n"
      "lies in the task folder.\n"
      "\n"
      "  -force               run the tasks and end (without a display: no windows)\n"
      "  -parallel            run several tasks at once, one process each\n"
      "  -prompt:MODE         final status window: wait, delay, quiet, error, silent\n"
      "  -quiet               no windows (as -prompt:quiet)\n"
      "  -wait:SECONDS        how long the final status window stays (default 5)\n"
      "  -mode:MODE           backup mode of this run: full, differential, incremental\n"
      "  -timeslot:SLOT       only files of a time slot (yyyymmdd[-yyyymmdd], +date,\n"
      "                       -date, Dn, On, Tdate, U; prefix C or B: creation times)\n"
      "  -directory:FOLDER    back up FOLDER in place of the task's sources\n"
      "  -backupdir:FOLDER    destination subfolder of this run\n"
      "  -zipname:NAME        archive name of this run\n"
      "  -user:NAME[:PASSWORD]  account for network shares\n"
      "  -logmode:WORD        log mode word of this run\n"
      "  -delay:N[M][R]       wait N seconds (M: minutes, R: a random part) first\n"
      "  -speed:fast|slow     priority of the copy workers\n"
      "  -retain              keep a destination file a failed copy left\n"
      "  -trust               as root, use task files and programs that other users\n"
      "                       may change (else such a run refuses them)\n"
      "  -end:ACTION          afterwards: shutdown, lockdown, logoff, hybrid, restart,\n"
      "                       poweroff, idleoff, standby, hibernate\n"
      "  -suspend:standby|hibernate\n"
      "  -noaction            no end action after the runs\n"
      "  -erractions:MASK     skip the end action after these exit codes\n"
      "  -ini:FILE            program settings file\n"
      "  -portable            keep settings, tasks and logs beside the program\n"
      "  -taskdir:FOLDER      task folder\n"
      "  -logdir:FOLDER       log folder\n"
      "  -tempdir:FOLDER      folder of temporary files\n"
      "  -lang:CODE           language of the windows\n"
      "  -status:normal|behind|ontop  place of the progress window\n"
      "  -hide  -nosound  -noupdate  -dark  -reset  -stay  -disable  -sched\n"
      "  -startapp:NAME  -xinst:N  -repldrive:DRIVE\n"
      "  -restore, -verify, -clean  run the restore (.rsj), verify (.vfj) or clean-up\n"
      "                       (.cuj) task files given, as -force runs backups; with no\n"
      "                       task file, open the task's window on a new task (this\n"
      "                       needs a display)\n"
      "  -auto                run the automatic tasks when they are due, until ended\n"
      "  -showlog [LOG]       show the log LOG of the log folder (the default log\n"
      "                       when none is given); this needs a display\n"
      "  -edit                edit the task given in the task editor; with no task\n"
      "                       file, make a new one (in the wizard when it is on);\n"
      "                       this needs a display\n"
      "Without -force, -restore, -verify, -clean or -auto the main window opens (on\n"
      "the task given); it needs a display. The runs need none.\n"
      "  -help, -h, -?        show this text\n"
      "\n"
      "Exit codes: 0 success, 1 task file not found, 2 destination not available,\n"
      "3 a source folder not available, 4 errors, 5 cancelled, 6 invalid task,\n"
      "7 another run of the task file did not end in time.\n");
}

bool IsCmdOption(const QString& arg) {
  if (arg.startsWith(u'-')) return true;
  if (!arg.startsWith(u'/')) return false;
  // A slash also begins an absolute path, so only letters may stand before the first colon or the
  // end. "/ini:/etc/x.ini" is an option, while "/home/x.buj" meets a second slash and is a task
  // file.
  for (qsizetype i = 1; i < arg.size() && arg[i] != u':'; ++i) {
    const char16_t c = arg[i].unicode();
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) return false;
  }
  return true;
}

bool IsTaskSelector(const QString& arg) {
  if (!arg.startsWith(u'#')) return false;
  const QStringView n = QStringView(arg).mid(1);
  if (n.isEmpty()) return true;
  if (n.size() > 2) return false;
  // Digits are checked one by one because toInt would also accept a sign, as in "#+5". The
  // selectors are thus "#" alone and the numbers 0 to 16; "#17" and "#007" are file names.
  for (QChar c : n)
    if (c < u'0' || c > u'9') return false;
  return n.toInt() <= 16;
}

// Takes one argument without opening "@" files; the fixed name matters only for the INI name that
// "-portable" makes up.
void ParseCmdOption(const QString& arg, TCmdValues& values) { ParseOne(arg, values, QStringLiteral("vaultkeep")); }

bool TrustsOtherUsers(const QStringList& args) {
  QString value;
  for (const QString& arg : args)
    if (!IsParamFile(arg) && CmdOptionKeyword(arg, value) == u"trust") return true;
  return false;
}

QStringList ParseCommandLine(const QStringList& args, const QString& iniDir, TCmdValues& values,
                             const QString& programName) {
  QStringList errors;
  values.Given = args;
  // Worked out over all arguments before the loop, so "-trust" also holds for an "@" file that
  // stands before it.
  const bool trusted = TrustsOtherUsers(args);
  for (const QString& arg : args) {
    if (!IsParamFile(arg)) {
      ParseOne(arg, values, programName);
      continue;
    }
    const QString name = arg.mid(1);
    QStringList lines;
    QString refusal;
    if (!ReadParamFile(name, iniDir, lines, trusted, &refusal)) {
      // A refused file is listed in Refused as well as in the messages, so a caller can tell it
      // from one not found. The remaining arguments are still read in both cases.
      errors.append(refusal.isEmpty() ? ParamFileNotFoundText(name) : refusal);
      if (!refusal.isEmpty()) values.Refused.append(name);
      continue;
    }
    QString value;
    for (const QString& line : lines) {
      // Otherwise a file could vouch for itself. The line is dropped with a message, and the
      // file's other lines still apply.
      if (CmdOptionKeyword(line, value) == u"trust") {
        errors.append(Format(Tr("\"%s\" of the option file \"%s\" is not used: only the command line itself "
                                "vouches for files that other users may change"),
                             {line, name}));
        continue;
      }
      ParseOne(line, values, programName);
    }
  }
  return errors;
}

uint8_t ClassifyParam(const QString& arg) {
  if (!IsCmdOption(arg)) return 0;
  const QStringView body = QStringView(arg).mid(1);
  uint8_t flags = 0;
  for (const char16_t* mode : {u"force", u"clean", u"restore", u"verify", u"showlog"})
    if (IsFlag(body, mode)) flags |= sfBatch;
  QString value;
  if (IsFlag(body, u"auto"))
    flags |= sfAuto;
  else if (IsFlag(body, u"edit"))
    flags |= sfEdit;
  else if (IsValue(body, u"ini", value))
    flags |= sfOtherIni;
  else if (IsFlag(body, u"portable"))
    flags |= sfOtherIni;
  else if (IsValue(body, u"end", value))
    flags |= sfEndMode;
  else if (IsValue(body, u"directory", value))
    flags |= sfBatch;
  else if (IsFlag(body, u"elevate"))
    flags |= sfElevate;
  return flags;
}

uint8_t ScanCommandLine(const QStringList& args, QStringList& rebuilt) {
  uint8_t flags = 0;
  rebuilt.clear();
  for (const QString& arg : args) {
    if (IsParamFile(arg)) {
      QStringList lines;
      // The lines add only their flags, and the "@" argument itself is passed on unopened. A file
      // that cannot be read is silent here; ParseCommandLine reports it. Without an INI folder
      // only the name as given is tried.
      if (ReadParamFile(arg.mid(1), QString(), lines, TrustsOtherUsers(args)))
        for (const QString& line : lines) flags |= ClassifyParam(line);
      rebuilt.append(arg);
      continue;
    }
    const uint8_t f = ClassifyParam(arg);
    flags |= f;
    // "elevate" has no row in kOptions, so ParseOne would list it as not understood; it is left
    // out of the rebuilt arguments.
    if (!(f & sfElevate)) rebuilt.append(arg);
  }
  return flags;
}

bool ReadParamFile(const QString& name, const QString& iniDir, QStringList& lines, bool trusted,
                   QString* refusal) {
  lines.clear();
  if (refusal) refusal->clear();
  if (name.isEmpty()) return false;
  QString path = name;
  if (!FileExists(path)) {
    // The name as given comes first, then the same name in the INI folder; an absolute path gets
    // no second try.
    if (name.startsWith(u'/') || iniDir.isEmpty()) return false;
    path = iniDir.endsWith(u'/') ? iniDir + name : iniDir + u'/' + name;
    if (!FileExists(path)) return false;
  }
  // Its lines would be root's command line: they could name that user's task.
  if (!trusted) {
    // The path found is checked, not the name given, and before any of its content is read. Only
    // this case fills Refusal, which is how the caller knows the reason.
    if (const QString reason = UntrustedFileReason(path, Tr("Option file")); !reason.isEmpty()) {
      if (refusal) *refusal = reason;
      return false;
    }
  }
  QByteArray data;
  // A read error leaves Refusal empty, so ParseCommandLine words it like a missing file.
  if (ReadSmallFile(path, data) != 0) return false;
  const QString text = DecodeTextFile(data);
  for (const QString& line : text.split(u'\n')) {
    const QString item = FirstItemTrimmed(line, QStringLiteral(";"));
    if (!item.isEmpty()) lines.append(item);
  }
  return true;
}

QString ParamFileNotFoundText(const QString& name) {
  return Tr("File") + QStringLiteral("\r\n\"") + name + QStringLiteral("\"\r\n") + Tr("not found!");
}

QString QuotedArgs(const QStringList& args) {
  QStringList quoted;
  // The words come straight from the command line, so control characters are taken out before they
  // go into a message.
  for (const QString& arg : args) quoted.append(u'"' + RemoveControlChars(arg) + u'"');
  return quoted.join(QStringLiteral(", "));
}

QString NotUnderstoodText(const QStringList& words) {
  return Tr("Not understood on the command line: %1").arg(QuotedArgs(words));
}

QString FirstTaskParam(const QStringList& args) {
  // A slot selector such as "#3" is neither an option nor an "@" file, so it is returned as well.
  for (const QString& arg : args)
    if (!arg.isEmpty() && !IsParamFile(arg) && !IsCmdOption(arg)) return arg;
  return QString();
}

bool ParseCmdDate(QString& text, TDateTime& date) {
  const QString part = text.left(8);
  // The eight characters are cut off even when they are no date, and the rest stays for the
  // caller: "20240131-20240229" leaves "-20240229".
  text.remove(0, part.size());
  if (part.size() < 8) return false;
  for (QChar c : part)
    if (c < u'0' || c > u'9') return false;
  return TryEncodeDate(part.left(4).toInt(), part.mid(4, 2).toInt(), part.mid(6, 2).toInt(), date);
}

namespace {

// A whole non-negative number that fits an int.
bool SlotNumber(const QString& text, int& n) {
  // Nine digits reach at most 999999999, which an int holds, so toInt cannot overflow.
  if (text.isEmpty() || text.size() > 9) return false;
  for (QChar c : text)
    if (c < u'0' || c > u'9') return false;
  n = text.toInt();
  return true;
}

}  // namespace

void ParseTimeSlot(const QString& text, TTimePeriod& p) {
  const TDateTime today = Date();
  // The period is reset first, so nothing of an earlier slot survives; an empty text ends with
  // tmOff and the dates yesterday and today.
  p = TTimePeriod{tmOff, trModify, 1, 0.25, today - 1, today};
  if (text.isEmpty()) return;
  QString s = text;
  const QChar first = s[0].toUpper();
  // The prefix only picks the time that is compared, and the rest is read as without it: "BD7"
  // gives trBoth, tmLastDays and 7 days. A prefix alone is an error.
  if (first == u'C' || first == u'B') {
    p.TmRef = first == u'C' ? trCreate : trBoth;
    s.remove(0, 1);
    if (s.isEmpty()) {
      p.Mode = tmError;
      return;
    }
  }
  const QChar c = s[0].toUpper();
  if (c >= u'0' && c <= u'9') {
    // One date makes a span of a single day. For "20240131-20240229" the first call leaves
    // "-20240229", the separator is dropped and the second call sets Dat2. The span counts only
    // when both dates are valid.
    bool ok = ParseCmdDate(s, p.Dat1);
    if (s.isEmpty()) {
      p.Dat2 = p.Dat1;
    } else {
      s.remove(0, 1);
      ok = ParseCmdDate(s, p.Dat2) && ok;
    }
    p.Mode = ok ? tmSpan : tmError;
    return;
  }
  // The letter or sign goes, so that the date and number readers see digits first.
  s.remove(0, 1);
  int n = 0;
  switch (c.unicode()) {
    case u'+': p.Mode = ParseCmdDate(s, p.Dat1) ? tmNewer : tmError; break;
    // "-" fills Dat2, the end of the period, while "+" and "T" fill Dat1.
    case u'-': p.Mode = ParseCmdDate(s, p.Dat2) ? tmOlder : tmError; break;
    case u'T': p.Mode = ParseCmdDate(s, p.Dat1) ? tmToday : tmError; break;
    case u'D':
    case u'O':
      if (SlotNumber(s, n)) {
        p.Days = n;
        p.Mode = c == u'D' ? tmLastDays : tmPrevDays;
      } else {
        p.Mode = tmError;
      }
      break;
    case u'U': p.Mode = tmUpdate; break;
    // An unknown first character gives tmPrompt and not tmError, unlike a known one with a bad
    // date or number.
    default: p.Mode = tmPrompt; break;
  }
}

std::function<bool(TTimePeriod& period)> TimeSlotQuestion(Prompter& prompts) {
  // The function keeps a reference to the prompter, which must outlive it. When InputText returns
  // false the period stays as it was; an empty answer sets it to tmOff.
  return [&prompts](TTimePeriod& period) {
    QString text;
    if (!prompts.InputText(Tr("Time slot"),
                           Tr("Back up only files of the time slot (yyyymmdd[-yyyymmdd], +yyyymmdd, "
                              "-yyyymmdd, Tyyyymmdd, Dn, On or U; empty: the task's time slots):"),
                           text))
      return false;
    ParseTimeSlot(text.trimmed(), period);
    return true;
  };
}

int ParseDelay(const QString& text) {
  // At most a bit over a year, so that minutes cannot overflow.
  constexpr int64_t kMaxSeconds = std::numeric_limits<int>::max() / 60;
  int64_t n = 0;
  qsizetype i = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
    n = std::min<int64_t>(n * 10 + (text[i].unicode() - u'0'), kMaxSeconds);
  // Two characters are looked at, so M and R may come in either order: "10MR" gives 600 and then a
  // random 1 to 600. Without leading digits the delay is 0.
  const QString unit = text.mid(i, 2).toUpper();
  if (unit.contains(u'M')) n *= 60;
  // The upper bound of bounded is exclusive, hence the + 1; n must be above 0 or the range would
  // be empty.
  if (unit.contains(u'R') && n > 0) n = QRandomGenerator::global()->bounded(qint64(1), qint64(n) + 1);
  return static_cast<int>(n);
}
