#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class FOyatsuName;
}

// The the name editor: a larger field for the snack's name.
class TFOyatsuName : public QDialog {
    Q_OBJECT
public:
    explicit TFOyatsuName(QWidget *parent = nullptr);
    ~TFOyatsuName() override;

    std::unique_ptr<Ui::FOyatsuName> ui;
};
