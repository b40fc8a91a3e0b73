#include "language/authoringdefs.h"

// Filled in by the definition-file readers.
