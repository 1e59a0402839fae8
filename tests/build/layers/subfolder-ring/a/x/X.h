#include "a/y/Y.h"
