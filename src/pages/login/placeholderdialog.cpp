/*
 * Lays out a wrapped note above OK and Cancel buttons and runs the dialog modally, turning its
 * result into 1 for accepted and 0 for the rest. Build the dialog before running it.
 */
#include "pages/login/placeholderdialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

void BuildPlaceholderDialog(QDialog* dialog, const QString& caption, const QString& note)
{
    dialog->setWindowTitle(caption);
    auto* layout = new QVBoxLayout(dialog);
    auto* label = new QLabel(note, dialog);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
}

int ExecPlaceholderDialog(QDialog* dialog)
{
    // The zero timer is set before exec() and fires from its event loop; reject() then ends that
    // loop, so the result is 0.
    if (qEnvironmentVariable("LUMORA_PLACEHOLDER_AUTOREJECT") == QLatin1String("1")) {
        QTimer::singleShot(0, dialog, [dialog]() {
            if (dialog->isVisible())
                std::fprintf(stderr, "placeholder dialog shown: %s\n", qPrintable(dialog->objectName()));
            dialog->reject();
        });
    }
    return dialog->exec() == QDialog::Accepted ? 1 : 0;
}
