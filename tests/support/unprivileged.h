#pragma once
// Runs a piece of a test as a user without rights: in a forked child that has
// given up root for nobody/nogroup. Body's text comes back to the parent.
#include <QString>
#include <functional>

// What Body returned, or "child failed" when the child could not drop its
// rights or did not exit normally.
QString RunUnprivileged(const std::function<QString()>& body);
