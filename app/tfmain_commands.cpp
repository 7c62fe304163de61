#include "app/tfmain.h"

#include "ui_FMain.h"

void TFMain::SetUpCommands() {}
