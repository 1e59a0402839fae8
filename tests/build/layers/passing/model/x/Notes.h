#include "model/y/Style.h"
