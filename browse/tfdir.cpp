#include "browse/tfdir.h"

#include "platform/application.h"
#include "ui_FDir.h"

TFDir::TFDir(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::FDir>()) {
    ui->setupUi(this);
    setFont(DesignFont(10));
    setFixedSize(size());
}

TFDir::~TFDir() = default;
