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
    QTimer *Timer1 = nullptr;
    std::unique_ptr<Ui::FAbout> ui;

private:
    void Timer1Timer();
};
