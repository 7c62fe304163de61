/*
 * Flags unsaved changes and enables Button1 once a file name exists.
 */
#include "app/tfmain.h"

#include "ui_FMain.h"

void TFMain::SetUpProperties() {}

void TFMain::ShowProperties() {}

void TFMain::MarkModified() {
    m_modified = true;
    if (!currentFileName().isEmpty())
        ui->Button1->setEnabled(true);
}
