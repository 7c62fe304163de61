#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class FPicture;
}

// The the picture editor: draws the open snack's picture and mask cell by cell.
class TFPicture : public QDialog {
    Q_OBJECT
public:
    explicit TFPicture(QWidget *parent = nullptr);
    ~TFPicture() override;

    std::unique_ptr<Ui::FPicture> ui;
};
