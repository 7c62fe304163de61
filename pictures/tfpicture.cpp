#include "pictures/tfpicture.h"

#include "platform/application.h"
#include "ui_FPicture.h"

TFPicture::TFPicture(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::FPicture>()) {
    ui->setupUi(this);
    setFont(DesignFont(10));
    setFixedSize(size());
}

TFPicture::~TFPicture() = default;
