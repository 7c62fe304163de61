#include "app/tfabout.h"

#include "platform/accessibility.h"
#include "platform/application.h"
#include "ui_FAbout.h"

#include <QTimer>

namespace {

// The form's colours, as palette roles: a style sheet would put every control of the form through Qt's
// style-sheet style, which parses it and polishes each control anew at the splash's first show.
void SetColor(QWidget *widget, QPalette::ColorRole role, const QColor &color) {
    QPalette palette = widget->palette();
    palette.setColor(role, color);
    widget->setPalette(palette);
    if (role == QPalette::Window)
        widget->setAutoFillBackground(true);
}

} // namespace

TFAbout::TFAbout(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::FAbout>()) {
    // Font and window kind before the controls, which are then made in the window's own font from the start.
    setFont(DesignFont(12));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    platform::InstallAccessibleInterfaces();
    ui->setupUi(this);
    ui->Label1->setFont(DesignFont(23, true));
    for (QWidget *label : {ui->Label2, ui->Label3, ui->Label4, ui->LabelOpt1, ui->LabelOpt2})
        label->setFont(DesignFont(12, true));
    SetColor(this, QPalette::Window, Qt::white);
    SetColor(ui->Panel1, QPalette::Window, QColor(255, 0, 255));
    SetColor(ui->Panel2, QPalette::Window, Qt::white);
    for (QWidget *label : {ui->Label1, ui->Label2})
        SetColor(label, QPalette::WindowText, Qt::white);
    for (QWidget *label : {ui->Label3, ui->Label4})
        SetColor(label, QPalette::WindowText, QColor(255, 255, 0));
    for (QWidget *label : {ui->LabelOpt1, ui->LabelOpt2})
        SetColor(label, QPalette::WindowText, QColor(0, 255, 255));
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

void TFAbout::HideOkButton() {
    ui->Button1->hide();
}

void TFAbout::Timer1Timer() {
    close();
}
