#pragma once

#include <QString>

class QDialog;

// Fills a stand-in entry dialog with a caption, a note and OK/Cancel.
void BuildPlaceholderDialog(QDialog* dialog, const QString& caption, const QString& note);

// Runs the dialog modally; 1 when accepted. For start-up tests only: with the
// environment variable LUMORA_PLACEHOLDER_AUTOREJECT=1 the dialog, once shown, prints
// "placeholder dialog shown: <object name>" to stderr and rejects itself.
int ExecPlaceholderDialog(QDialog* dialog);
