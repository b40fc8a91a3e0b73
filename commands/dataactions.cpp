#include "commands/dataactions.h"
