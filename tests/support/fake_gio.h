#pragma once
// A stand-in for GVfs's "gio" (and for "mount") first on PATH, working in a
// test's folder Dir. "gio mount URI" mounts a share (it asks User, Domain and
// Password when Dir/password exists, asks for the password again while it is
// wrong, and fails with the text of Dir/fail); "gio info URI" names Dir/share
// as the local folder of a mounted URI. A URI counts as mounted while the file
// Dir/mounted_KEY exists, KEY being the URI with every character other than
// A-Z, a-z and 0-9 turned into "_" (FakeGioMountKey). Every call is logged in Dir/log.
#include <QString>

class TEnvGuard;
class TTempDir;

// Writes the programs into Dir/bin and puts them first on PATH for as long as Env lives.
void InstallFakeGio(const TTempDir& dir, TEnvGuard& env);
// The name of the file that marks URI as mounted: "mounted_" + KEY.
QString FakeGioMountKey(const QString& uri);
