#pragma once
// Paths on which another user may name things, resolved by TLinkRule
// (path_at.h): the folder holding a path's last part, a folder opened, and
// folders made, every link on the way judged. Thread-safe, no state.
#include <QString>

#include <memory>

#include "platform/path_at.h"

// The folder holding Path and its last part, every link on the way judged
// (TLinkRule); a link at the last part followed only with FollowLink. Null
// with a Windows code in Code (ERROR_BAD_NETPATH for a network name).
std::unique_ptr<TPathAt> JudgedPathAt(const QString& path, bool followLink, int& code);
// The folder Dir itself, opened (O_RDONLY, close-on-exec) with every link on
// the way judged as JudgedPathAt judges it with FollowLink; -1 with a Windows
// code in Code.
int OpenJudgedFolder(const QString& dir, int& code);
// Makes the folder Dir and the missing ones above it (Mode), every link on
// the way judged as TLinkRule::JudgedFollowLast judges it. Returns a Windows
// code (ERROR_STOPPED_ON_SYMLINK for a link another user may change).
int ForceJudgedDirectories(const QString& dir, unsigned mode = 0777);
