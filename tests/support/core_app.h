#pragma once
// Creates the program's QCoreApplication once (D-Bus and Qt's threads want one).
void EnsureCoreApplication();
