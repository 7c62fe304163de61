#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class FAbout;
}
class QTimer;

// The About form: the splash at start-up, which closes itself after two seconds, and the modal
// About box. It frees itself when closed.
class TFAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFAbout(QWidget *parent = nullptr);
    ~TFAbout() override;

    void ShowModeLabels(bool noRegistry, bool debug);
    // Shown as the splash at start-up: without its OK button.
    void HideOkButton();
    QTimer *Timer1 = nullptr;

private:
    std::unique_ptr<Ui::FAbout> ui;

    void Timer1Timer();
};
