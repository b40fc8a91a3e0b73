#include "tests/support/aistandin.h"
