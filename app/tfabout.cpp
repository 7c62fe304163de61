#include "app/tfabout.h"

#include "platform/application.h"
#include "ui_FAbout.h"

#include <QTimer>

TFAbout::TFAbout(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::FAbout>()) {
    // Font and window kind before the controls, which are then made in the window's own font from the start.
    setFont(DesignFont(12));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    ui->setupUi(this);
    ui->Label1->setFont(DesignFont(23, true));
    for (QWidget *label : {ui->Label2, ui->Label3, ui->Label4, ui->LabelOpt1, ui->LabelOpt2})
        label->setFont(DesignFont(12, true));
    setFixedSize(327, 141);
    // Closed by its timer, its button or its close box, the form frees itself.
    setAttribute(Qt::WA_DeleteOnClose);
    ui->Image1->setImage(BuiltInPicture(QStringLiteral(":/icons/tastrell-32.png")));
    // Enter presses "OK", as in the About box of any dialog.
    ui->Button1->setDefault(true);
    connect(ui->Button1, &QPushButton::clicked, this, &QDialog::accept);

    Timer1 = new QTimer(this);
    Timer1->setInterval(2000);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &TFAbout::Timer1Timer);
    Timer1->start();
}

TFAbout::~TFAbout() = default;

void TFAbout::ShowModeLabels(bool noRegistry, bool debug) {
    ui->LabelOpt1->setVisible(noRegistry);
    ui->LabelOpt2->setVisible(debug);
}

void TFAbout::Timer1Timer() {
    close();
}
