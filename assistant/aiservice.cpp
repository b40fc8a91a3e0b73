#include "assistant/aiservice.h"

double AITimeScale = 1.0;

void RequestRemainingCredits(TAIServerRequestCallback Completion) {
    (void)Completion;
}
