#include "a/x/X.h"
