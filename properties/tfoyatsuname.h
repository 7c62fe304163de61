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

    // The name in the dialog's field: put there before it opens (cut to the field's limit), read after OK.
    void SetName(const QString &name);
    QString name() const;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::unique_ptr<Ui::FOyatsuName> ui;
};
