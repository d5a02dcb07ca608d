#pragma once
// The lines a tool writes for what an FTP listing held and it did not take
// as listed (TExtFtp::ListingNotes): entries left out are errors that name
// them, a name listed more than once is a note that the newest entry counts.
#include <QString>
#include <QStringList>

#include <vector>

#include "engine/net/ftp_client.h"

enum class TFtpTool { Restore, Verify, Cleanup };

// The error text of a note that left an entry out; empty for a repeated name.
QString FtpLeftOutText(const TFtpListingNote& note, TFtpTool tool);
// The text for a name the server listed more than once.
QString FtpRepeatedText(const QString& name);
// The line for an operation the client tried again after Error.
QString FtpRetryText(const QString& error);
// For each entry of Files whether it is the newest of the entries listed
// under its local name (two server names map to one when a replaced
// character stands in one of them literally: "a:b.txt" beside "a%003Ab.txt");
// Notes gets a line for each other one.
std::vector<bool> NewestOfLocalName(const TFileList& files, QStringList& notes);
