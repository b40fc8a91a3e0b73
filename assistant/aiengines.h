#pragma once
// The AI engines: what each engine name means on the client (tool definitions, meta-analysis,
// the numbers of the token and credit estimates), and the remaining credit balance.
#include "assistant/aiservice.h"

// The remaining credit balance of the stored account: posts {"token"} to the AI service's
// "remaining-credits" and calls Completion on the UI thread with the result; without a stored
// account token nothing is sent and Completion is never called.
void RequestRemainingCredits(TAIServerRequestCallback Completion);
