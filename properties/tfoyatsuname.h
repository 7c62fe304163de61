#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class FOyatsuName;
}

// The name editor: a larger field for the snack's name, opened and read by the main window.
class TFOyatsuName : public QDialog {
    Q_OBJECT
public:
    explicit TFOyatsuName(QWidget *parent = nullptr);
    ~TFOyatsuName() override;

    std::unique_ptr<Ui::FOyatsuName> ui;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};
