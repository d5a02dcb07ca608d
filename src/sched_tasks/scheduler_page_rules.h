#pragma once
// The scheduler page of the main window without its widgets: the task files
// that an action's arguments name, the folder position of the first of the
// program's tasks that runs a task file, the texts of a task's schedules,
// and a task's XML document written in an encoding that holds every
// character. Main thread.
#include <QByteArray>
#include <QString>
#include <QStringList>

class TSchedConnection;

// The words of Args that are no options (as the program's parser tells), in
// order; a quoted word keeps its blanks and loses its quotes.
QStringList SchedArgumentFiles(const QString& args);
// Those words relative to TaskFolder when they lie below it (the folder
// itself gives an empty item, which is left out), joined with ","; an item
// holding a comma or a double quote is quoted, so that the list reads back.
QString TaskFilesFromArguments(const QString& args, const QString& taskFolder);
// The folder position of the first task whose exec action runs Filter and
// whose arguments name TaskFile (relative words taken against TaskFolder;
// paths compare as the file system does); -1 when none or without a
// connection. Reads the scheduler's folder again.
int GetSchedIndex(TSchedConnection* connection, const QString& filter, const QString& taskFolder,
                  const QString& taskFile);

// "NAME: No schedule", "NAME: 1 schedule", "NAME: N schedules".
QString ScheduleCountText(const QString& name, int count);
// "Schedule N:" for index Index (from 0), with " (Disabled)" when disabled.
QString ScheduleCaption(int index, bool enabled);
// "Backup task:", "Restore task:", "Verify task:" or "Cleanup task:" by the
// extension of the first item of the task-file list, translated.
QString SchedTaskListLabel(const QString& list);

// The encodings a task's XML document is exported in; both hold every character.
enum TXmlEncoding { xeUtf16LE, xeUtf8 };
// "UTF-16 LE" and "UTF-8": the names the save dialog offers.
QString XmlEncodingName(TXmlEncoding encoding);
// Xml with its declaration replaced by one that names Encoding, in that
// encoding after its byte-order mark.
QByteArray EncodeTaskXml(const QString& xml, TXmlEncoding encoding);
// Writes that into FileName in one step; empty, or the reason it failed.
QString ExportTaskXml(const QString& fileName, const QString& xml, TXmlEncoding encoding);
