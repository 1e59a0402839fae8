#include "ui/toolkit/DialogListener2.h"

DialogListener2::~DialogListener2() = default;
