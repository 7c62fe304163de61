#pragma once

#include <QFileDialog>

// Qt's own file dialog (widget-based on every platform) as this program's dialogs use it: a save
// dialog takes a file only in a folder that exists, and the name field's completion list closes with
// the dialog.
class CheckedFileDialog : public QFileDialog {
    Q_OBJECT
public:
    CheckedFileDialog(QWidget *parent, const QString &title);

    // A save dialog refuses a file in a folder that does not exist, in a box captioned with its title.
    void accept() override;
    void done(int result) override;
};
