#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class FDir;
}

// The the folder chooser: picks the folder of the snack list and previews its snack files.
class TFDir : public QDialog {
    Q_OBJECT
public:
    explicit TFDir(QWidget *parent = nullptr);
    ~TFDir() override;

    std::unique_ptr<Ui::FDir> ui;
};
