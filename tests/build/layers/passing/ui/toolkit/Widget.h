#include "model/x/Notes.h"
