#include "assistant/aiservice.h"
