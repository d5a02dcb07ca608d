/*
 * Makes the two callbacks a share connection uses: one has the prompter write the password into
 * the caller's account, the other waits between attempts.
 */
#include "run/network_logon.h"

#include "engine/core/prompter.h"
#include "engine/core/run_host.h"
#include "foundation/format.h"
#include "foundation/translation.h"

TNetworkLogonPrompt NetworkLogonPrompt(Prompter* prompts) {
  if (!prompts) return {};
  return [prompts](const QString& remoteName, TUserAccount& account) {
    const QString message = TryFormat(Tr("Network connection to \"%s\" for user \"%s\" requires a password!"),
                                      {remoteName, account.Username});
    return prompts->InputPassword(remoteName, message, account.Password);
  };
}

TNetworkRetryPause NetworkRetryPause() {
  // The host is looked up at each pause, not when the callback is made.
  return [](int ms) { RunHost::current().sleepMs(ms); };
}
