#include "platform/checkedfiledialog.h"

#include "platform/messagebox.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileInfo>
#include <QLineEdit>

CheckedFileDialog::CheckedFileDialog(QWidget *parent, const QString &title) : QFileDialog(parent, title) {
    setOption(QFileDialog::DontUseNativeDialog);
}

void CheckedFileDialog::accept() {
    const QStringList files = selectedFiles();
    if (acceptMode() == AcceptSave && !files.isEmpty()) {
        const QFileInfo chosen(files.first());
        if (!chosen.isDir() && !chosen.absoluteDir().exists()) {
            ShowMessage(QStringLiteral("%1\nフォルダが見つかりません。").arg(chosen.absolutePath()),
                        windowTitle(), MsgIcon::Warning);
            return;
        }
    }
    QFileDialog::accept();
}

void CheckedFileDialog::done(int result) {
    // Enter in the name field accepts the dialog but leaves the completion list up, a popup that would
    // outlive the dialog and swallow the user's next click.
    for (auto *field : findChildren<QLineEdit *>())
        if (QCompleter *completer = field->completer(); completer && completer->popup())
            completer->popup()->hide();
    QFileDialog::done(result);
}
