/*
 * Checks the conversion between task definitions and task XML in both directions: what is read,
 * what is written, and what is refused. The helpers wrap the two conversion calls and record a
 * failure with the converter's own message, so a test can chain them, as in reading back what was
 * just written. Agreement of reader and writer alone could hide a shared mistake, so one test also
 * puts the output before outside tools. The refusal tests look at the message as well as the
 * result.
 */
#include "scheduler/task_xml.h"

#include <gtest/gtest.h>

#include <QFile>

#include "support/temp_dir.h"

namespace {

QString Fixture(const char* name) {
  QFile f(QStringLiteral(VK_SOURCE_DIR "/tests/data/task_xml_test/") + QLatin1String(name));
  // A fatal assertion cannot be used in a function that returns a value, so a file that fails to
  // open is recorded as a failure and the test goes on with an empty string.
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
  return QString::fromUtf8(f.readAll());
}

// Supplies the root element and the namespace the reader insists on, so a case only has to spell
// out the part it is about.
QString Wrap(const char* body) {
  return QStringLiteral("<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">") +
         QString::fromUtf8(body) + QStringLiteral("</Task>");
}

QString Write(const TTaskDefinition& def) {
  QString xml, error;
  EXPECT_TRUE(WriteTaskXml(def, xml, error)) << error.toStdString();
  return xml;
}

TTaskDefinition Read(const QString& xml) {
  TTaskDefinition def;
  QString error;
  EXPECT_TRUE(ReadTaskXml(xml, def, error)) << error.toStdString();
  return def;
}

// Lists the content of an XML file through a separate script, so two files can be compared without
// relying on the code under test.
QByteArray Fields(const QString& path) {
  QByteArray out;
  EXPECT_EQ(RunShell(QStringLiteral("python3 " VK_SOURCE_DIR "/tests/scheduler/xml_fields.py '%1'").arg(path), &out), 0);
  return out;
}

}  // namespace

TEST(TaskXml, EveryKindReadsAndWritesBackTheSameValues) {
  const QString source = Fixture("every_kind.xml");
  const TTaskDefinition def = Read(source);

  EXPECT_EQ(def.Settings.Compatibility, 4);
  EXPECT_EQ(def.RegistrationInfo.Description, QStringLiteral("Nightly backup & \"check\" <all>"));
  EXPECT_EQ(def.RegistrationInfo.Uri, QStringLiteral("\\Vaultkeep\\Nightly"));
  EXPECT_EQ(def.Principal.LogonType, 1);
  EXPECT_EQ(def.Principal.RunLevel, 1);
  // The types are listed in document order, so this also checks that triggers are not regrouped.
  // Type 10 does not occur, so from there on index and type differ: Triggers[10] has type 11.
  const QList<int> kinds = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12};
  ASSERT_EQ(def.Triggers.size(), size_t(kinds.size()));
  for (int i = 0; i < kinds.size(); ++i) EXPECT_EQ(def.Triggers[size_t(i)].Type, kinds[i]) << i;
  const TTaskTrigger &event = def.Triggers[0], &daily = def.Triggers[2], &weekly = def.Triggers[3];
  const TTaskTrigger &monthly = def.Triggers[4], &dow = def.Triggers[5];
  EXPECT_FALSE(event.Enabled);
  EXPECT_EQ(event.StartBoundary, QStringLiteral("2025-03-01T08:00:00+01:00"));
  EXPECT_EQ(event.RepetitionDuration, QStringLiteral("P1DT1H"));
  EXPECT_TRUE(event.Subscription.startsWith(QStringLiteral("<QueryList>")));
  // Content of a trigger that has no field of its own is kept as a tree in Extra, so that writing
  // can put it back.
  ASSERT_EQ(event.Extra.size(), 1u);
  EXPECT_EQ(event.Extra[0].Children[0].Attributes[0].Value, QStringLiteral("source"));
  EXPECT_EQ(daily.DaysInterval, 2);
  EXPECT_EQ(weekly.WeeksInterval, 3);
  EXPECT_EQ(weekly.DaysOfWeek, 2 | 8);
  // Days and months are bit masks counted from bit 0, with a separate bit for the last day. The
  // month value below is 1 + 2048 = 2049.
  EXPECT_EQ(monthly.DaysOfMonth, 1u | 1u << 14 | kLastDayOfMonthBit);
  EXPECT_EQ(monthly.MonthsOfYear, 1 | 1 << 11);
  EXPECT_EQ(dow.WeeksOfMonth, 2 | kLastWeekOfMonthBit);
  EXPECT_EQ(dow.DaysOfWeek, 1 | 64);
  EXPECT_EQ(def.Triggers[9].UserId, QStringLiteral("anna"));
  EXPECT_EQ(def.Triggers[10].Extra[0].Name, QStringLiteral("StateChange"));
  // A trigger kind without fields of its own is carried whole as its raw element.
  EXPECT_EQ(def.Triggers[11].Raw.Name, QStringLiteral("WnfStateChangeTrigger"));
  EXPECT_EQ(def.Settings.ExecutionTimeLimit, QStringLiteral("P1DT1H"));
  EXPECT_EQ(def.Settings.MultipleInstances, 1);
  EXPECT_EQ(def.Settings.Priority, 5);
  EXPECT_EQ(def.Settings.RestartCount, 3);
  EXPECT_FALSE(def.Settings.Idle.StopOnIdleEnd);
  ASSERT_EQ(def.Actions.size(), 3u);
  EXPECT_EQ(def.Actions[0].Path, QStringLiteral("\"/opt/vault keep/bin/vaultkeep\""));
  EXPECT_EQ(def.Actions[1].Type, kActionMail);
  EXPECT_EQ(def.Actions[2].Type, kActionMessage);
  EXPECT_EQ(def.Data, QStringLiteral("vaultkeep:/home/anna/My Tasks/nightly.buj"));

  const QString written = Write(def);
  // Equality after a round trip shows that no field is lost, but not that the reader picked up
  // everything: an element it skipped would be absent from both sides. The comparison with the
  // source file below closes that gap.
  EXPECT_EQ(Read(written), def);
  TTempDir dir;
  const QString out = dir.write(QStringLiteral("out.xml"), written.toUtf8());
  QByteArray lint;
  EXPECT_EQ(RunShell(QStringLiteral("xmllint --noout '%1' 2>&1").arg(out), &lint), 0) << lint.toStdString();
  // An independent parser finds every element, attribute and text of the source again.
  EXPECT_EQ(Fields(out), Fields(QStringLiteral(VK_SOURCE_DIR "/tests/data/task_xml_test/every_kind.xml")));
}

TEST(TaskXml, TextsKeepEveryCharacterXmlCanCarry) {
  TTaskDefinition def;
  // An XML parser turns a literal carriage return, alone or before a line feed, into a line feed,
  // and turns line breaks and tabs in attribute values into spaces. These texts come back
  // unchanged only if the writer escapes such characters.
  def.RegistrationInfo.Description = QStringLiteral("  line one\r\nline two\ttab <&> \"'  ");
  def.RegistrationInfo.Author = QStringLiteral("M\u00fcller \U0001F600");
  // Text made up only of white space must not be taken for formatting and dropped.
  def.Data = QStringLiteral("\n\r\n");
  TTaskAction exec;
  exec.Id = QStringLiteral("a\nb\tc");
  exec.Path = QStringLiteral("/tmp/x\ry");
  def.Actions.push_back(exec);
  const QString xml = Write(def);
  EXPECT_EQ(Read(xml), def) << xml.toStdString();
  const TTaskDefinition back = Read(xml);
  // Comparing the fields one by one does not depend on the definition's own equality operator.
  EXPECT_EQ(back.RegistrationInfo.Description, def.RegistrationInfo.Description);
  EXPECT_EQ(back.Data, def.Data);
  EXPECT_EQ(back.Actions[0].Id, def.Actions[0].Id);
  EXPECT_EQ(back.Actions[0].Path, def.Actions[0].Path);
}

TEST(TaskXml, RefusesToWriteTextsXmlCannotCarry) {
  // XML 1.0 has no way to carry these characters, not even as a numeric reference, so the writer
  // has to refuse instead of dropping or replacing them. The second case yields 0xDD7F, a low
  // surrogate without its partner.
  const struct {
    const char* name;
    QString text;
  } cases[] = {
      {"control character", QStringLiteral("a\x01z")},
      {"undecodable file-name byte", QStringLiteral("a") + QChar(0xDC80 + 0xFF) + QStringLiteral("z")},
      {"unpaired high surrogate", QStringLiteral("a") + QChar(0xD800)},
      {"non-character", QString(QChar(0xFFFE))},
  };
  for (const auto& c : cases) {
    TTaskDefinition def;
    TTaskAction exec;
    exec.Arguments = c.text;
    def.Actions.push_back(exec);
    QString xml, error;
    EXPECT_FALSE(WriteTaskXml(def, xml, error)) << c.name;
    // The message has to name the element, so that the user can tell which text to change.
    EXPECT_TRUE(error.contains(QStringLiteral("\"Arguments\""))) << c.name << ": " << error.toStdString();
  }
}

TEST(TaskXml, AbsentElementsMeanTheSchemaDefaults) {
  const TTaskDefinition def = Read(Wrap("<Actions><Exec><Command>/bin/true</Command></Exec></Actions>"));
  // The document has no Settings element at all, yet the result must equal a default-constructed
  // one. Defaults in the struct and in the reader therefore have to stay in step.
  EXPECT_EQ(def.Settings, TTaskDefSettings{});
  EXPECT_EQ(def.Settings.ExecutionTimeLimit, QStringLiteral("PT72H"));
  EXPECT_EQ(def.Principal.LogonType, 0);
  EXPECT_EQ(def.Actions[0].Path, QStringLiteral("/bin/true"));
  // A new task's definition comes back as it was.
  EXPECT_EQ(Read(Write(TTaskDefinition{})), TTaskDefinition{});
}

TEST(TaskXml, HostileDocumentsGiveAClearError) {
  // The closing tag is replaced by 100000 opening ones, so the document is both too deep and
  // unfinished. The expected message is the one about depth, so the limit has to take effect
  // before the parser reaches the end.
  const QString deep = Wrap("<Triggers><Strange>").replace(QStringLiteral("</Task>"), QStringLiteral("<a>").repeated(100000));
  // Each case pairs a document with a piece of text its error must contain. For a bad value that
  // is the value itself, such as 11 for a priority or 32 for a day. Both entity declarations are
  // refused for having a document type, so nothing is expanded or fetched: "b" would otherwise
  // grow to 8 * 10 = 80 characters at each use.
  const struct {
    const char* name;
    QString xml;
    const char* says;
  } cases[] = {
      {"empty", QString(), "not valid"},
      {"not XML", QStringLiteral("[Task]\nname=x\n"), "not valid"},
      {"truncated", Fixture("every_kind.xml").left(2000), "not valid"},
      {"wrong root", QStringLiteral("<Backup xmlns=\"urn:x\"><Settings/></Backup>"), "\"Backup\""},
      {"task of another namespace", QStringLiteral("<Task xmlns=\"urn:other\"/>"), "\"Task\""},
      {"entity declaration",
       QStringLiteral("<!DOCTYPE Task [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>") +
           Wrap("<Data>&b;&b;&b;</Data>"),
       "document type"},
      {"external entity",
       QStringLiteral("<!DOCTYPE Task [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>") + Wrap("<Data>&e;</Data>"),
       "document type"},
      {"undeclared entity", Wrap("<Data>&nothing;</Data>"), "not valid"},
      {"second root", Wrap("") + QStringLiteral("<Task/>"), "not valid"},
      {"truth value", Wrap("<Settings><Hidden>maybe</Hidden></Settings>"), "\"maybe\""},
      {"priority", Wrap("<Settings><Priority>11</Priority></Settings>"), "\"11\""},
      {"day of month", Wrap("<Triggers><CalendarTrigger><ScheduleByMonth><DaysOfMonth><Day>32</Day>"
                            "</DaysOfMonth></ScheduleByMonth></CalendarTrigger></Triggers>"),
       "\"32\""},
      {"day name", Wrap("<Triggers><CalendarTrigger><ScheduleByWeek><DaysOfWeek><Funday/></DaysOfWeek>"
                        "</ScheduleByWeek></CalendarTrigger></Triggers>"),
       "Funday"},
      {"calendar without schedule", Wrap("<Triggers><CalendarTrigger/></Triggers>"), "no schedule"},
      {"text with elements", Wrap("<Data><x/></Data>"), "not valid"},
      {"nested too deeply", deep, "too deeply"},
  };
  for (const auto& c : cases) {
    TTaskDefinition def;
    // The marker shows that a failed read leaves the caller's definition as it was, even when the
    // error lies deep in the document.
    def.Data = QStringLiteral("kept");
    QString error;
    EXPECT_FALSE(ReadTaskXml(c.xml, def, error)) << c.name;
    EXPECT_TRUE(error.contains(QLatin1String(c.says))) << c.name << ": " << error.toStdString();
    EXPECT_EQ(def.Data, QStringLiteral("kept")) << c.name;
  }
}
