#include "assistant/aiservice.h"

double AITimeScale = 1.0;

