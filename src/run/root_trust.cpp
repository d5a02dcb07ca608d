/*
 * Decides whether a run must refuse a file that others may change, reading one process-wide atomic
 * flag afresh at each check.
 */
#include "run/root_trust.h"

#include <unistd.h>

#include <atomic>

#include "foundation/format.h"
#include "foundation/translation.h"
#include "platform/file_trust.h"
#include "platform/win_errors.h"

namespace {
std::atomic<bool> g_trustOthers{false};
}  // namespace

void SetTrustOtherUsers(bool trust) { g_trustOthers = trust; }

bool JudgesOtherUsersFiles() { return ::geteuid() == 0 && !g_trustOthers; }

QString UntrustedFileReason(const QString& path, const QString& kindText) {
  if (!JudgesOtherUsersFiles()) return {};
  QString culprit, owner;
  // Only ERROR_ACCESS_DENIED counts as a refusal; every other code gives the empty answer.
  if (CheckFileTrust(path, culprit, owner) != ERROR_ACCESS_DENIED) return {};
  return Format(Tr("%s \"%s\" is not used by a run as root: \"%s\" (owner: %s) may be changed by another user"),
                {kindText, path, culprit, owner});
}
