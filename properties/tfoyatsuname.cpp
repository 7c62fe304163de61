#include "properties/tfoyatsuname.h"

#include "platform/application.h"
#include "ui_FOyatsuName.h"

TFOyatsuName::TFOyatsuName(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::FOyatsuName>()) {
    ui->setupUi(this);
    setFont(DesignFont(10));
    setFixedSize(size());
}

TFOyatsuName::~TFOyatsuName() = default;
