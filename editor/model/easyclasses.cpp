#include "editor/model/easyclasses.h"
