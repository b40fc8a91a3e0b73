#include "assistant/conversation.h"
