#include "properties/tfoyatsuname.h"

#include "platform/application.h"
#include "properties/inputlimits.h"
#include "properties/propertyconversions.h"
#include "ui_FOyatsuName.h"

#include <QKeyEvent>
#include <QScreen>

TFOyatsuName::TFOyatsuName(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::FOyatsuName>()) {
    ui->setupUi(this);
    // A title bar without system menu or buttons: only the two buttons close the dialog.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFont(DesignFont(10));
    ui->ButtonOk->setFont(DesignFont(11));
    ui->ButtonCancel->setFont(DesignFont(11));
    setFixedSize(size());
    new MemoByteLimit(ui->Memo1A, kTextAreaBytes);
    connect(ui->ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFOyatsuName::~TFOyatsuName() = default;

void TFOyatsuName::SetName(const QString &name) {
    MemoByteLimit::SetText(ui->Memo1A, name);
}

QString TFOyatsuName::name() const {
    return ui->Memo1A->toPlainText();
}

void TFOyatsuName::showEvent(QShowEvent *event) {
    // At the centre of the screen, not of the main window.
    if (const QScreen *shown = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(shown->availableGeometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(event);
}

void TFOyatsuName::keyPressEvent(QKeyEvent *event) {
    // Neither button is the cancel button: Escape leaves the dialog open.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
