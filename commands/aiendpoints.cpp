#include "commands/aiendpoints.h"
