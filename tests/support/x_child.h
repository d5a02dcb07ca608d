#pragma once
// A test whose windows take real input through an X server: the test runs
// again in a child of this test program, alone, on a private Xvfb display
// with Qt's xcb platform, so that clicks and keys typed with xdotool reach
// its windows the way a user's do (queued by the server, read by Qt's event
// loop), unlike events a test sends to a widget directly.
#include <QString>

// In a test body: true in the child, which goes on with the test on the
// display; in the test program itself it starts Xvfb with Screen
// ("WIDTHxHEIGHTxDEPTH"), runs the child, reports its failures and its
// output as this test's own, and returns false: the test then returns.
bool RunOnXDisplay(const char* screen = "1366x768x24");
// The child's display (":N"); empty outside such a child.
QString XDisplay();
