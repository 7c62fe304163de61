#include "app/tfmain.h"

void TFMain::TransferSettings(bool) {}
