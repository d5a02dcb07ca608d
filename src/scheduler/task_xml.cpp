/*
 * Reads a task definition from the service's XML and writes it back. ReadTaskXml runs a recursive
 * reader over a pull parser: section methods step through child elements with NextChild and pass
 * values to small typed methods, and the first fault is thrown up to ReadTaskXml as its error
 * text. Settings, trigger elements and actions without fields of their own are kept as element
 * trees, which the writer puts back. WriteTaskXml builds the whole document first and gives it out
 * only if XML can carry its texts. The name tables serve both directions, so a change to one
 * affects reading and writing alike.
 */
#include "scheduler/task_xml.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <array>
#include <climits>
#include <optional>

#include "foundation/format.h"
#include "foundation/translation.h"

namespace {

// Deep enough for every element of the schema and for kept elements with a
// few levels of their own; a deeper document is refused, not recursed into.
constexpr int kMaxDepth = 32;

// The position is the bit number in a day mask, Sunday being bit 0. These are element names of the
// file format, so they are neither translated nor reordered.
constexpr std::array<const char*, 7> kDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};
// The position is the bit number in a month mask, January being bit 0.
constexpr std::array<const char*, 12> kMonthNames = {"January", "February", "March",     "April",
                                                     "May",     "June",     "July",      "August",
                                                     "September", "October", "November", "December"};
// The position is the LogonType value. The empty name at 0 stands for no logon type: Choice never
// matches it and WritePrincipal writes no element for it.
constexpr std::array<const char*, 7> kLogonTypes = {"",      "Password",       "S4U", "InteractiveToken",
                                                    "Group", "ServiceAccount", "InteractiveTokenOrPassword"};
// The position is the MultipleInstances value, so "Queue" is 1 and "StopExisting" is 3.
constexpr std::array<const char*, 4> kInstancePolicies = {"Parallel", "Queue", "IgnoreNew", "StopExisting"};

// Thrown inside the reader only; ReadTaskXml turns it into its error text.
struct TXmlFault {
  QString Text;
};

// Reads one document, once. The methods for an element are entered with the parser on its start
// tag and leave it on its end tag; a new method must do the same, or its caller takes the wrong
// elements for children. Whoever consumes an end tag also lowers depth_.
class TTaskXmlReader {
 public:
  explicit TTaskXmlReader(const QString& xml) : r_(xml) {}

  TTaskDefinition Read() {
    TTaskDefinition def;
    // Nothing of a new task's defaults that the document leaves out: an absent
    // element means what the schema says.
    def.Principal.LogonType = 0;
    def.ActionsContext.clear();
    def.Principal.Id.clear();
    // Runs up to the root's start tag. A document type is refused here, before any content is
    // read, so entities it declares never get into the task.
    while (!r_.atEnd()) {
      r_.readNext();
      if (r_.tokenType() == QXmlStreamReader::DTD)
        throw TXmlFault{Tr("The task's XML holds a document type declaration, which a task may not have.")};
      if (r_.tokenType() == QXmlStreamReader::StartElement) break;
    }
    // A parse error also ends the loop above, so it is reported first; otherwise broken XML would
    // be said to hold no element.
    Check();
    if (r_.tokenType() != QXmlStreamReader::StartElement)
      throw TXmlFault{Tr("The task's XML holds no element.")};
    // A root without a namespace is taken as well; Tree then gives kept elements of no namespace
    // the task's own.
    if (r_.name() != u"Task" || (r_.namespaceUri() != QLatin1String(kTaskXmlNamespace) && !r_.namespaceUri().isEmpty()))
      throw TXmlFault{TryFormat(Tr("The root element of the task's XML is \"%s\", not \"Task\"."),
                                {r_.qualifiedName().toString()})};
    const QStringView version = r_.attributes().value(QStringLiteral("version"));
    if (!version.isEmpty()) def.Settings.Compatibility = ParseVersion(version);
    // The sections may come in any order. One that comes twice is read into the same definition:
    // later settings replace earlier ones, while triggers and actions are added to the list.
    while (NextChild()) {
      const QStringView name = r_.name();
      if (name == u"RegistrationInfo")
        ReadRegistrationInfo(def.RegistrationInfo);
      else if (name == u"Principals")
        ReadPrincipals(def.Principal);
      else if (name == u"Settings")
        ReadSettings(def.Settings);
      else if (name == u"Triggers")
        ReadTriggers(def.Triggers);
      else if (name == u"Actions")
        ReadActions(def);
      else if (name == u"Data")
        def.Data = Text();
      else
        Skip();
    }
    // Whatever follows the root element must still be well-formed.
    while (!r_.atEnd()) {
      r_.readNext();
      if (r_.tokenType() == QXmlStreamReader::DTD)
        throw TXmlFault{Tr("The task's XML holds a document type declaration, which a task may not have.")};
    }
    Check();
    return def;
  }

 private:
  // The parser reports errors by its state, not by exceptions, so this is called after it has
  // moved and before its token is trusted.
  void Check() {
    if (r_.hasError())
      throw TXmlFault{TryFormat(Tr("The task's XML is not valid (line %d, column %d): %s"),
                                {int64_t(r_.lineNumber()), int64_t(r_.columnNumber()), r_.errorString()})};
  }

  // Names the element the parser stands on. After Text that is the end tag, which bears the same
  // name as the start. As this never returns, Bool and Choice need no value after it.
  [[noreturn]] void Bad(const QString& what) {
    throw TXmlFault{TryFormat(Tr("The task's XML has an invalid value in \"%s\" (line %d): \"%s\""),
                              {r_.name().toString(), int64_t(r_.lineNumber()), what})};
  }

  // Moves to the next child element of the current one; false at its end tag.
  bool NextChild() {
    // Text, comments and white space between child elements are passed over. A true result leaves
    // the parser on the child's start tag, and the caller must read that child to its end with
    // Text, Skip, Tree or a loop of its own before asking again.
    while (true) {
      r_.readNext();
      Check();
      switch (r_.tokenType()) {
        case QXmlStreamReader::StartElement:
          // Counted on the way in, so that the recursion of Skip stops at the limit whatever the
          // document holds.
          if (++depth_ > kMaxDepth) throw TXmlFault{Tr("The elements of the task's XML are nested too deeply.")};
          return true;
        case QXmlStreamReader::EndElement:
          --depth_;
          return false;
        case QXmlStreamReader::EndDocument:
        case QXmlStreamReader::Invalid:
          Check();
          throw TXmlFault{Tr("The task's XML ends too early.")};
        default:
          break;
      }
    }
  }

  // The text of the current element, which must have no child elements.
  QString Text() {
    // readElementText raises a parser error at a child element, which Check turns into a fault. It
    // also consumes the end tag, which NextChild therefore never sees, so the depth is lowered
    // here.
    const QString text = r_.readElementText();
    Check();
    --depth_;
    return text;
  }

  // Goes down through the children until NextChild meets the end tag of the element itself. An
  // element without children is done after one call.
  void Skip() {
    while (NextChild()) Skip();
  }

  // Takes the four spellings of an XML boolean, in lower case only; "True" or an empty element
  // makes the whole document invalid.
  bool Bool() {
    const QString t = Text().trimmed();
    if (t == u"true" || t == u"1") return true;
    if (t == u"false" || t == u"0") return false;
    Bad(t);
  }

  // A value outside the range is refused, not cut: with a maximum of 999, "1000" fails the
  // document. So does an empty element.
  int Int(int min, int max) {
    const QString t = Text().trimmed();
    bool ok = false;
    const int v = t.toInt(&ok);
    if (!ok || v < min || v > max) Bad(t);
    return v;
  }

  int Choice(const auto& names) {
    const QString t = Text().trimmed();
    // The test for an empty name keeps an empty element from matching the unused entry of
    // kLogonTypes; it ends in Bad instead.
    for (size_t i = 0; i < names.size(); ++i)
      if (*names[i] && t == QLatin1String(names[i])) return int(i);
    Bad(t);
  }

  static int ParseVersion(QStringView version) {
    // "1.<n>": n is the compatibility level; anything else reads as the newest.
    bool ok = false;
    // "1.2" gives 2, while "2.0" and "1.x" give 4.
    const int n = version.startsWith(u"1.") ? version.mid(2).toInt(&ok) : 0;
    return ok && n >= 0 ? n : 4;
  }

  // Copies the current element with its attributes and children, so that the writer can put back
  // what the definition does not model. Attributes are taken before the parser moves on, as they
  // belong to the start tag.
  TXmlElement Tree() {
    TXmlElement e;
    // Elements of no namespace are the task's: a document may leave it out.
    e.NamespaceUri = r_.namespaceUri().isEmpty() ? QString::fromLatin1(kTaskXmlNamespace) : r_.namespaceUri().toString();
    e.Name = r_.name().toString();
    for (const QXmlStreamAttribute& a : r_.attributes())
      e.Attributes.push_back({a.namespaceUri().toString(), a.name().toString(), a.value().toString()});
    QString text;
    while (true) {
      r_.readNext();
      Check();
      const auto token = r_.tokenType();
      if (token == QXmlStreamReader::Characters) {
        // One text may come in several pieces, for instance around a CDATA section, so they are
        // joined.
        text += r_.text();
      } else if (token == QXmlStreamReader::StartElement) {
        if (++depth_ > kMaxDepth) throw TXmlFault{Tr("The elements of the task's XML are nested too deeply.")};
        // The inner call consumes the child's end tag and lowers the depth for it, so an end tag
        // seen by this loop is the element's own.
        e.Children.push_back(Tree());
      } else if (token == QXmlStreamReader::EndElement) {
        --depth_;
        break;
      } else if (token == QXmlStreamReader::EndDocument || token == QXmlStreamReader::Invalid) {
        throw TXmlFault{Tr("The task's XML ends too early.")};
      }
    }
    // Beside child elements the text is mostly line breaks and indentation, which the writer makes
    // anew; it is kept only for an element without children.
    if (e.Children.empty()) e.Text = text;
    return e;
  }

  // Elements not named here are skipped, not kept as in the settings, so a new field needs a line
  // here and one in WriteRegistrationInfo.
  void ReadRegistrationInfo(TTaskRegistrationInfo& info) {
    while (NextChild()) {
      const QStringView name = r_.name();
      if (name == u"Author") info.Author = Text();
      else if (name == u"Description") info.Description = Text();
      else if (name == u"Documentation") info.Documentation = Text();
      else if (name == u"Date") info.Date = Text();
      else if (name == u"URI") info.Uri = Text();
      else if (name == u"Source") info.Source = Text();
      else if (name == u"Version") info.Version = Text();
      else Skip();
    }
  }

  void ReadPrincipals(TTaskPrincipal& p) {
    // The first principal is the task's; the schema allows no more.
    bool first = true;
    while (NextChild()) {
      if (r_.name() != u"Principal" || !first) {
        Skip();
        continue;
      }
      first = false;
      // The id is an attribute of the start tag and must be read before NextChild moves on. A
      // principal without one gets an empty id, and the writer then leaves the attribute out.
      p.Id = r_.attributes().value(QStringLiteral("id")).toString();
      while (NextChild()) {
        const QStringView name = r_.name();
        if (name == u"UserId") p.UserId = Text();
        else if (name == u"GroupId") p.GroupId = Text();
        else if (name == u"DisplayName") p.DisplayName = Text();
        else if (name == u"LogonType") p.LogonType = Choice(kLogonTypes);
        else if (name == u"RunLevel") p.RunLevel = Choice(std::array<const char*, 2>{"LeastPrivilege", "HighestAvailable"});
        else Skip();
      }
    }
  }

  void ReadIdle(TTaskIdleSettings& idle) {
    while (NextChild()) {
      const QStringView name = r_.name();
      if (name == u"Duration") idle.Duration = Text();
      else if (name == u"WaitTimeout") idle.WaitTimeout = Text();
      else if (name == u"StopOnIdleEnd") idle.StopOnIdleEnd = Bool();
      else if (name == u"RestartOnIdle") idle.RestartOnIdle = Bool();
      else Skip();
    }
  }

  // A setting the document leaves out keeps the value the definition started with. Durations are
  // stored as text without being checked here, and unknown elements go to Extra with their whole
  // content.
  void ReadSettings(TTaskDefSettings& s) {
    while (NextChild()) {
      const QStringView name = r_.name();
      if (name == u"AllowStartOnDemand") s.AllowDemandStart = Bool();
      else if (name == u"AllowHardTerminate") s.AllowHardTerminate = Bool();
      else if (name == u"DeleteExpiredTaskAfter") s.DeleteExpiredTaskAfter = Text();
      else if (name == u"DisallowStartIfOnBatteries") s.DisallowStartIfOnBatteries = Bool();
      else if (name == u"StopIfGoingOnBatteries") s.StopIfGoingOnBatteries = Bool();
      else if (name == u"ExecutionTimeLimit") s.ExecutionTimeLimit = Text();
      else if (name == u"Hidden") s.Hidden = Bool();
      else if (name == u"MultipleInstancesPolicy") s.MultipleInstances = Choice(kInstancePolicies);
      else if (name == u"Priority") s.Priority = Int(0, 10);
      else if (name == u"RestartOnFailure") {
        // The inner loop ends at the end tag of RestartOnFailure, so the outer one goes on with
        // the next setting.
        while (NextChild()) {
          if (r_.name() == u"Interval") s.RestartInterval = Text();
          else if (r_.name() == u"Count") s.RestartCount = Int(0, 999);
          else Skip();
        }
      } else if (name == u"StartWhenAvailable") s.StartWhenAvailable = Bool();
      else if (name == u"RunOnlyIfIdle") s.RunOnlyIfIdle = Bool();
      else if (name == u"RunOnlyIfNetworkAvailable") s.RunOnlyIfNetworkAvailable = Bool();
      else if (name == u"WakeToRun") s.WakeToRun = Bool();
      else if (name == u"Enabled") s.Enabled = Bool();
      else if (name == u"IdleSettings") ReadIdle(s.Idle);
      else s.Extra.push_back(Tree());
    }
  }

  // A list of named flags ("<DaysOfWeek><Monday/></DaysOfWeek>"): bit i for names[i].
  int Flags(const auto& names) {
    // Monday and Friday are bits 1 and 5, so the mask is 2 + 32 = 34. A name twice sets the same
    // bit again. An unknown name fails the document, since leaving it out would change when the
    // task runs.
    int mask = 0;
    while (NextChild()) {
      int bit = -1;
      for (size_t i = 0; i < names.size(); ++i)
        if (r_.name() == QLatin1String(names[i])) bit = int(i);
      if (bit < 0) Bad(r_.name().toString());
      mask |= 1 << bit;
      // Consumes the end tag of the flag. Without it the next NextChild would meet that tag,
      // return false and end the list after its first entry.
      Skip();
    }
    return mask;
  }

  // "<Day>1</Day>...<Day>Last</Day>" (days 1 to 31) or "<Week>1</Week>..." (weeks 1 to 4).
  uint32_t Numbers(QStringView item, int max, uint32_t lastBit) {
    // Number n is bit n - 1: days 1 and 15 give 1 + 16384 = 16385. "Last" sets the bit the caller
    // hands in, and a number out of range fails the document.
    uint32_t mask = 0;
    while (NextChild()) {
      if (r_.name() != item) Bad(r_.name().toString());
      const QString t = Text().trimmed();
      bool ok = false;
      const int n = t.toInt(&ok);
      if (t == u"Last") mask |= lastBit;
      else if (ok && n >= 1 && n <= max) mask |= 1u << (n - 1);
      else Bad(t);
    }
    return mask;
  }

  // Replaces the provisional daily type of a calendar trigger by the one its schedule element
  // tells. The last branch needs no test, as ReadTrigger calls this for the four schedule names
  // only.
  void ReadSchedule(TTaskTrigger& t) {
    const QStringView kind = r_.name();
    if (kind == u"ScheduleByDay") t.Type = kTriggerDaily;
    else if (kind == u"ScheduleByWeek") t.Type = kTriggerWeekly;
    else if (kind == u"ScheduleByMonth") t.Type = kTriggerMonthly;
    else t.Type = kTriggerMonthlyDow;
    // The kind is held as a number from here on: the view of the element's name belongs to the
    // parser and is no longer valid once it moves. An element that does not belong to this kind
    // fails the document.
    const int k = t.Type;
    while (NextChild()) {
      const QStringView name = r_.name();
      if (name == u"DaysInterval" && k == kTriggerDaily) t.DaysInterval = Int(1, 32767);
      else if (name == u"WeeksInterval" && k == kTriggerWeekly) t.WeeksInterval = Int(1, INT_MAX);
      else if (name == u"DaysOfWeek" && (k == kTriggerWeekly || k == kTriggerMonthlyDow)) t.DaysOfWeek = Flags(kDayNames);
      else if (name == u"Months" && (k == kTriggerMonthly || k == kTriggerMonthlyDow)) t.MonthsOfYear = Flags(kMonthNames);
      else if (name == u"DaysOfMonth" && k == kTriggerMonthly) t.DaysOfMonth = Numbers(u"Day", 31, kLastDayOfMonthBit);
      else if (name == u"Weeks" && k == kTriggerMonthlyDow) t.WeeksOfMonth = int(Numbers(u"Week", 4, kLastWeekOfMonthBit));
      else Bad(name.toString());
    }
  }

  // The same five kinds for which WriteTrigger writes a Delay; the two must change together. For
  // other kinds ReadTrigger keeps the element in Extra.
  static bool HasDelay(int type) {
    return type == kTriggerEvent || type == kTriggerRegistration || type == kTriggerBoot || type == kTriggerLogon ||
           type == kTriggerSessionStateChange;
  }

  TTaskTrigger ReadTrigger(int type) {
    TTaskTrigger t;
    // The parameter keeps the type given by the element's name while ReadSchedule may change
    // t.Type. The tests below use the parameter, so a RandomDelay after a weekly schedule is still
    // recognised.
    t.Type = type;
    t.Id = r_.attributes().value(QStringLiteral("id")).toString();
    bool schedule = false;
    while (NextChild()) {
      const QStringView name = r_.name();
      if (name == u"StartBoundary") t.StartBoundary = Text();
      else if (name == u"EndBoundary") t.EndBoundary = Text();
      else if (name == u"Enabled") t.Enabled = Bool();
      else if (name == u"ExecutionTimeLimit") t.ExecutionTimeLimit = Text();
      else if (name == u"Repetition") {
        while (NextChild()) {
          if (r_.name() == u"Interval") t.RepetitionInterval = Text();
          else if (r_.name() == u"Duration") t.RepetitionDuration = Text();
          else if (r_.name() == u"StopAtDurationEnd") t.StopAtDurationEnd = Bool();
          else Skip();
        }
      } else if (name == u"Delay" && HasDelay(type)) t.Delay = Text();
      else if (name == u"RandomDelay" && (type == kTriggerTime || type == kTriggerDaily)) t.RandomDelay = Text();
      else if (name == u"UserId" && (type == kTriggerLogon || type == kTriggerSessionStateChange)) t.UserId = Text();
      else if (name == u"Subscription" && type == kTriggerEvent) t.Subscription = Text();
      else if (type == kTriggerDaily && !schedule &&
               (name == u"ScheduleByDay" || name == u"ScheduleByWeek" || name == u"ScheduleByMonth" ||
                name == u"ScheduleByMonthDayOfWeek")) {
        // Only the first schedule sets the type; a further one fails the test above and is kept in
        // Extra.
        schedule = true;
        ReadSchedule(t);
      } else t.Extra.push_back(Tree());
    }
    // Without this check the trigger would pass as a daily one that the document never asked for.
    if (type == kTriggerDaily && !schedule)
      throw TXmlFault{Tr("A calendar trigger of the task's XML has no schedule.")};
    return t;
  }

  void ReadTriggers(std::vector<TTaskTrigger>& triggers) {
    while (NextChild()) {
      const QStringView name = r_.name();
      if (name == u"EventTrigger") triggers.push_back(ReadTrigger(kTriggerEvent));
      else if (name == u"TimeTrigger") triggers.push_back(ReadTrigger(kTriggerTime));
      // The schedule element decides between daily, weekly and the monthly kinds.
      else if (name == u"CalendarTrigger") triggers.push_back(ReadTrigger(kTriggerDaily));
      else if (name == u"IdleTrigger") triggers.push_back(ReadTrigger(kTriggerIdle));
      else if (name == u"RegistrationTrigger") triggers.push_back(ReadTrigger(kTriggerRegistration));
      else if (name == u"BootTrigger") triggers.push_back(ReadTrigger(kTriggerBoot));
      else if (name == u"LogonTrigger") triggers.push_back(ReadTrigger(kTriggerLogon));
      else if (name == u"SessionStateChangeTrigger") triggers.push_back(ReadTrigger(kTriggerSessionStateChange));
      else {
        TTaskTrigger t;
        t.Type = kTriggerCustom;
        // Taken before Tree moves the parser. The id is held beside the tree so that it can be
        // changed there; on writing it takes the place of the one in Raw.
        t.Id = r_.attributes().value(QStringLiteral("id")).toString();
        t.Raw = Tree();
        triggers.push_back(t);
      }
    }
  }

  void ReadActions(TTaskDefinition& def) {
    def.ActionsContext = r_.attributes().value(QStringLiteral("Context")).toString();
    while (NextChild()) {
      TTaskAction a;
      // Both the id and the name below are read from the start tag, so they must be used before
      // the first call that moves the parser.
      a.Id = r_.attributes().value(QStringLiteral("id")).toString();
      const QStringView name = r_.name();
      if (name == u"Exec") {
        a.Type = kActionExec;
        while (NextChild()) {
          if (r_.name() == u"Command") a.Path = Text();
          else if (r_.name() == u"Arguments") a.Arguments = Text();
          else if (r_.name() == u"WorkingDirectory") a.WorkingDirectory = Text();
          else Skip();
        }
      } else {
        // For these kinds Type tells only what the action is; its content lives in Raw and goes
        // back to the file from there.
        a.Type = name == u"ComHandler"    ? kActionComHandler
                 : name == u"SendEmail"   ? kActionMail
                 : name == u"ShowMessage" ? kActionMessage
                                          : kActionUnknown;
        a.Raw = Tree();
      }
      def.Actions.push_back(a);
    }
  }

  QXmlStreamReader r_;
  // Open elements below the root. The root itself is not counted, since Read takes its start tag
  // without NextChild.
  int depth_ = 0;
};

// True when XML 1.0 can carry every character of Text.
bool Carriable(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    // Of the control characters below 0x20, XML 1.0 allows tab, line feed and carriage return
    // only.
    if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') return false;
    if (c == 0xFFFE || c == 0xFFFF) return false;
    if (QChar::isHighSurrogate(c)) {
      if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate()) return false;
      // Steps over the second half of the pair, which the next round would otherwise take for a
      // lone low surrogate: D83D DE00 is one character.
      ++i;
    } else if (QChar::isLowSurrogate(c)) {
      return false;
    }
  }
  return true;
}

// Writes one definition into the byte array handed in, which must outlive the writer. A text XML
// cannot carry does not stop the writing; the caller has to ask Uncarriable afterwards, before
// using the output.
class TTaskXmlWriter {
 public:
  explicit TTaskXmlWriter(QByteArray& out) : w_(&out) {
    w_.setAutoFormatting(true);
    w_.setAutoFormattingIndent(2);
  }

  void Write(const TTaskDefinition& def) {
    w_.writeStartDocument();
    // Declared before the root is opened, so that it applies to the root and the task's elements
    // need no prefix.
    w_.writeDefaultNamespace(QLatin1String(kTaskXmlNamespace));
    w_.writeStartElement(QLatin1String(kTaskXmlNamespace), QStringLiteral("Task"));
    // The reverse of ParseVersion: level 2 is written as "1.2".
    w_.writeAttribute(QStringLiteral("version"), QStringLiteral("1.%1").arg(def.Settings.Compatibility));
    WriteRegistrationInfo(def.RegistrationInfo);
    WriteTriggers(def.Triggers);
    WritePrincipal(def.Principal);
    WriteSettings(def.Settings);
    Open("Actions");
    if (!def.ActionsContext.isEmpty()) Attribute("Context", def.ActionsContext);
    for (const TTaskAction& a : def.Actions) WriteAction(a);
    w_.writeEndElement();
    Element("Data", def.Data);
    w_.writeEndElement();
    w_.writeEndDocument();
  }

  // The element or attribute of the first text that XML cannot carry; empty when none.
  const QString& Uncarriable() const { return bad_; }

 private:
  // The caller closes the element with writeEndElement. Attributes must follow at once, before
  // text or a child element.
  void Open(const char* name) { w_.writeStartElement(QLatin1String(kTaskXmlNamespace), QLatin1String(name)); }

  void Attribute(const char* name, const QString& value) {
    Note(QLatin1String(name), value);
    w_.writeAttribute(QLatin1String(name), value);
  }

  void Note(const QString& where, const QString& text) {
    // Only the first place is kept, as the error text names just one.
    if (bad_.isEmpty() && !Carriable(text)) bad_ = where;
  }

  // An element with Text; none for an empty text.
  void Element(const char* name, const QString& text) {
    if (text.isEmpty()) return;
    Note(QLatin1String(name), text);
    Open(name);
    Characters(text);
    w_.writeEndElement();
  }

  // An element even for an empty text: its absence would mean the schema's default.
  void ElementAlways(const char* name, const QString& text) {
    if (!text.isEmpty()) return Element(name, text);
    w_.writeEmptyElement(QLatin1String(kTaskXmlNamespace), QLatin1String(name));
  }

  // A reader turns a carriage return written as it is into a line feed: it
  // goes as a character reference.
  void Characters(const QString& text) {
    // Splitting gives one part more than there are carriage returns, so a reference goes before
    // each part but the first: "a", carriage return, "b" becomes "a&#13;b". Empty parts must stay
    // in the list, or returns at the ends or in a row would be lost.
    const QStringList parts = text.split(u'\r');
    for (qsizetype i = 0; i < parts.size(); ++i) {
      if (i > 0) w_.writeEntityReference(QStringLiteral("#13"));
      if (!parts[i].isEmpty()) w_.writeCharacters(parts[i]);
    }
  }

  // A bare string literal as the value would land here and be written as "true", since C++ prefers
  // turning a pointer into a bool to building a QString. Texts are therefore passed as QString or
  // QLatin1String.
  void Element(const char* name, bool value) {
    w_.writeTextElement(QLatin1String(kTaskXmlNamespace), QLatin1String(name),
                        value ? QStringLiteral("true") : QStringLiteral("false"));
  }

  void Element(const char* name, int value) {
    w_.writeTextElement(QLatin1String(kTaskXmlNamespace), QLatin1String(name), QString::number(value));
  }

  // A kept element; Id, when given, replaces its "id" attribute (the wrappers
  // change the id of kinds they do not model).
  void Tree(const TXmlElement& e, const QString* id = nullptr) {
    // Names and values of a kept element are checked like other texts, and a fault is reported
    // under the element's name.
    Note(e.Name, e.Name);
    w_.writeStartElement(e.NamespaceUri, e.Name);
    bool idWritten = false;
    for (const TXmlAttribute& a : e.Attributes) {
      if (id && a.NamespaceUri.isEmpty() && a.Name == u"id") {
        // An empty id removes the attribute. An "id" in a namespace is a different attribute and
        // is copied unchanged below.
        if (!id->isEmpty() && !idWritten) Attribute("id", *id);
        idWritten = true;
        continue;
      }
      Note(e.Name, a.Name);
      Note(e.Name, a.Value);
      w_.writeAttribute(a.NamespaceUri, a.Name, a.Value);
    }
    // The kept element had no id but has been given one. This must come before the text and the
    // children, as attributes can only follow the start tag.
    if (id && !idWritten && !id->isEmpty()) Attribute("id", *id);
    Note(e.Name, e.Text);
    if (!e.Text.isEmpty()) Characters(e.Text);
    // The id is not passed on: it replaces that of the outermost element only.
    for (const TXmlElement& c : e.Children) Tree(c);
    w_.writeEndElement();
  }

  void WriteRegistrationInfo(const TTaskRegistrationInfo& info) {
    Open("RegistrationInfo");
    Element("Date", info.Date);
    Element("Author", info.Author);
    Element("Version", info.Version);
    Element("Description", info.Description);
    Element("URI", info.Uri);
    Element("Source", info.Source);
    Element("Documentation", info.Documentation);
    w_.writeEndElement();
  }

  void WritePrincipal(const TTaskPrincipal& p) {
    Open("Principals");
    Open("Principal");
    if (!p.Id.isEmpty()) Attribute("id", p.Id);
    Element("UserId", p.UserId);
    // A value outside the table, 0 included, writes no element. Read sets LogonType to 0 before it
    // starts, so 0 comes back as 0.
    if (p.LogonType >= 1 && p.LogonType < int(kLogonTypes.size()))
      Element("LogonType", QLatin1String(kLogonTypes[size_t(p.LogonType)]));
    Element("GroupId", p.GroupId);
    Element("DisplayName", p.DisplayName);
    Element("RunLevel", p.RunLevel == 1 ? QStringLiteral("HighestAvailable") : QStringLiteral("LeastPrivilege"));
    w_.writeEndElement();
    w_.writeEndElement();
  }

  void WriteSettings(const TTaskDefSettings& s) {
    Open("Settings");
    Element("AllowStartOnDemand", s.AllowDemandStart);
    // Either value alone is enough for the element. The count is then written even when it is 0,
    // while an empty interval is left out.
    if (s.RestartCount > 0 || !s.RestartInterval.isEmpty()) {
      Open("RestartOnFailure");
      Element("Interval", s.RestartInterval);
      Element("Count", s.RestartCount);
      w_.writeEndElement();
    }
    // The range is tested before the table is used; a policy outside it writes no element.
    if (s.MultipleInstances >= 0 && s.MultipleInstances < int(kInstancePolicies.size()))
      Element("MultipleInstancesPolicy", QLatin1String(kInstancePolicies[size_t(s.MultipleInstances)]));
    Element("DisallowStartIfOnBatteries", s.DisallowStartIfOnBatteries);
    Element("StopIfGoingOnBatteries", s.StopIfGoingOnBatteries);
    Element("AllowHardTerminate", s.AllowHardTerminate);
    Element("StartWhenAvailable", s.StartWhenAvailable);
    Element("RunOnlyIfNetworkAvailable", s.RunOnlyIfNetworkAvailable);
    Open("IdleSettings");
    ElementAlways("Duration", s.Idle.Duration);
    ElementAlways("WaitTimeout", s.Idle.WaitTimeout);
    Element("StopOnIdleEnd", s.Idle.StopOnIdleEnd);
    Element("RestartOnIdle", s.Idle.RestartOnIdle);
    w_.writeEndElement();
    Element("Enabled", s.Enabled);
    Element("Hidden", s.Hidden);
    Element("RunOnlyIfIdle", s.RunOnlyIfIdle);
    Element("WakeToRun", s.WakeToRun);
    Element("DeleteExpiredTaskAfter", s.DeleteExpiredTaskAfter);
    ElementAlways("ExecutionTimeLimit", s.ExecutionTimeLimit);
    // Cut to the range that ReadSettings accepts, so that a priority of 12 is stored as 10 and the
    // file can be read again.
    Element("Priority", std::clamp(s.Priority, 0, 10));
    // Kept settings go last, whatever their place was in the document they came from.
    for (const TXmlElement& e : s.Extra) Tree(e);
    w_.writeEndElement();
  }

  void Flags(const char* list, int mask, const auto& names) {
    // An empty set writes no list at all. Otherwise 34 has bits 1 and 5 set and gives Monday and
    // Friday in the day list; bits beyond the table are ignored.
    if (mask == 0) return;
    Open(list);
    for (size_t i = 0; i < names.size(); ++i)
      if (mask & (1 << i)) w_.writeEmptyElement(QLatin1String(kTaskXmlNamespace), QLatin1String(names[i]));
    w_.writeEndElement();
  }

  void Numbers(const char* list, const char* item, uint32_t mask, int max, uint32_t lastBit) {
    if (mask == 0) return;
    Open(list);
    // The reverse of the reader's Numbers: 16385 has bits 0 and 14 set and gives 1 and 15. "Last"
    // follows after the numbers.
    for (int n = 1; n <= max; ++n)
      if (mask & (1u << (n - 1))) Element(item, n);
    if (mask & lastBit) Element(item, QStringLiteral("Last"));
    w_.writeEndElement();
  }

  void WriteTrigger(const TTaskTrigger& t) {
    // Indexed by the trigger's type, so the entries must stay in the order of the type numbers.
    // The calendar kinds share one element name, and their schedule element tells them apart on
    // reading.
    static const char* const kNames[] = {"EventTrigger",  "TimeTrigger",         "CalendarTrigger",
                                         "CalendarTrigger", "CalendarTrigger",   "CalendarTrigger",
                                         "IdleTrigger",   "RegistrationTrigger", "BootTrigger",
                                         "LogonTrigger",  nullptr,               "SessionStateChangeTrigger"};
    // The range is tested first because the type is then used as an index. A type without a name
    // is written from its kept tree; with no tree there is nothing to write and the trigger is
    // left out.
    if (t.Type < 0 || t.Type > kTriggerSessionStateChange || !kNames[t.Type]) {
      if (!t.Raw.Name.isEmpty()) Tree(t.Raw, &t.Id);
      return;
    }
    Open(kNames[t.Type]);
    if (!t.Id.isEmpty()) Attribute("id", t.Id);
    // Any one of the three values is enough to write the element, so that StopAtDurationEnd is not
    // lost when both texts are empty.
    if (!t.RepetitionInterval.isEmpty() || !t.RepetitionDuration.isEmpty() || t.StopAtDurationEnd) {
      Open("Repetition");
      Element("Interval", t.RepetitionInterval);
      Element("Duration", t.RepetitionDuration);
      Element("StopAtDurationEnd", t.StopAtDurationEnd);
      w_.writeEndElement();
    }
    Element("StartBoundary", t.StartBoundary);
    Element("EndBoundary", t.EndBoundary);
    Element("ExecutionTimeLimit", t.ExecutionTimeLimit);
    Element("Enabled", t.Enabled);
    // These cases mirror the conditions in ReadTrigger: a field written for a kind that the reader
    // does not expect there would come back in Extra instead of in its field.
    switch (t.Type) {
      case kTriggerEvent:
        Element("Subscription", t.Subscription);
        Element("Delay", t.Delay);
        break;
      case kTriggerTime:
        Element("RandomDelay", t.RandomDelay);
        break;
      case kTriggerDaily:
      case kTriggerWeekly:
      case kTriggerMonthly:
      case kTriggerMonthlyDow:
        Element("RandomDelay", t.RandomDelay);
        WriteSchedule(t);
        break;
      case kTriggerLogon:
      case kTriggerSessionStateChange:
        Element("UserId", t.UserId);
        Element("Delay", t.Delay);
        break;
      case kTriggerRegistration:
      case kTriggerBoot:
        Element("Delay", t.Delay);
        break;
      default:
        break;
    }
    for (const TXmlElement& e : t.Extra) Tree(e);
    w_.writeEndElement();
  }

  // Each case opens its element and the shared end below closes it. The last case is the monthly
  // schedule by day of week, as WriteTrigger calls this for the four calendar kinds only.
  void WriteSchedule(const TTaskTrigger& t) {
    switch (t.Type) {
      case kTriggerDaily:
        Open("ScheduleByDay");
        Element("DaysInterval", t.DaysInterval);
        break;
      case kTriggerWeekly:
        Open("ScheduleByWeek");
        Element("WeeksInterval", t.WeeksInterval);
        Flags("DaysOfWeek", t.DaysOfWeek, kDayNames);
        break;
      case kTriggerMonthly:
        Open("ScheduleByMonth");
        Numbers("DaysOfMonth", "Day", t.DaysOfMonth, 31, kLastDayOfMonthBit);
        Flags("Months", t.MonthsOfYear, kMonthNames);
        break;
      default:
        Open("ScheduleByMonthDayOfWeek");
        Numbers("Weeks", "Week", uint32_t(t.WeeksOfMonth), 4, kLastWeekOfMonthBit);
        Flags("DaysOfWeek", t.DaysOfWeek, kDayNames);
        Flags("Months", t.MonthsOfYear, kMonthNames);
        break;
    }
    w_.writeEndElement();
  }

  void WriteTriggers(const std::vector<TTaskTrigger>& triggers) {
    Open("Triggers");
    for (const TTaskTrigger& t : triggers) WriteTrigger(t);
    w_.writeEndElement();
  }

  void WriteAction(const TTaskAction& a) {
    if (a.Type != kActionExec) {
      // An action of another kind is written from its kept tree with the current id; one without a
      // tree is left out.
      if (!a.Raw.Name.isEmpty()) Tree(a.Raw, &a.Id);
      return;
    }
    Open("Exec");
    if (!a.Id.isEmpty()) Attribute("id", a.Id);
    Element("Command", a.Path);
    Element("Arguments", a.Arguments);
    Element("WorkingDirectory", a.WorkingDirectory);
    w_.writeEndElement();
  }

  QXmlStreamWriter w_;
  QString bad_;
};

}  // namespace

bool ReadTaskXml(const QString& xml, TTaskDefinition& def, QString& error) {
  try {
    TTaskXmlReader reader(xml);
    // Assigned only when the whole document has been read: after a fault the caller's definition
    // is as it was before.
    def = reader.Read();
    error.clear();
    return true;
  } catch (const TXmlFault& fault) {
    error = fault.Text;
    return false;
  }
}

bool WriteTaskXml(const TTaskDefinition& def, QString& xml, QString& error) {
  QByteArray out;
  TTaskXmlWriter writer(out);
  writer.Write(def);
  // Must come before the result is handed over: on failure the caller's xml stays unchanged.
  if (!writer.Uncarriable().isEmpty()) {
    error = TryFormat(Tr("The task cannot be stored: \"%s\" holds a character that a task file cannot keep."),
                      {writer.Uncarriable()});
    return false;
  }
  // QXmlStreamWriter writes UTF-8 into the byte array, so it is decoded as such.
  xml = QString::fromUtf8(out);
  error.clear();
  return true;
}
