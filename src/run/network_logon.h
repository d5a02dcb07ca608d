#pragma once
// The logon question of a share connection, asked through the run's prompter,
// and its pause between attempts, waited through the run host.
#include "platform/network_share.h"

class Prompter;

// Asks Prompts for the password of the account at the share; empty (nothing
// is asked) when Prompts is nullptr. Prompts must outlive the result.
TNetworkLogonPrompt NetworkLogonPrompt(Prompter* prompts);
// Sleeps through RunHost::current().
TNetworkRetryPause NetworkRetryPause();
