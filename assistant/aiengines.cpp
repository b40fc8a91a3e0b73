#include "assistant/aiengines.h"

void RequestRemainingCredits(TAIServerRequestCallback Completion) { (void)Completion; }
