#pragma once

#include "widgets/titledialog.h"

class QLabel;
class QPushButton;

// The program's message box: warning icon, word-wrapped text, OK and an optional Cancel (and
// Discard for a question about unsaved edits). exec() returns 1 only after OK, 2 after Discard;
// Cancel, Esc and the close button give 0.
class CInformation : public CTitleDialog
{
    Q_OBJECT
public:
    explicit CInformation(QWidget* parent = nullptr);

    void SetText(const QString& text);
    void ShowCancelButton();
    void ShowDiscardButton();

    // Answers to a question about unsaved edits.
    enum SaveChoice {
        ChoiceStay = 0,
        ChoiceSave = 1,
        ChoiceDiscard = 2
    };

    // The modal forms the pages use: a question (true only after OK) and a plain message.
    static bool Ask(const QString& text);
    static void Tell(const QString& text);
    // Unsaved edits: "Save", "Discard" or "Cancel" (stay where they are); a SaveChoice.
    static int AskSaveDiscard(const QString& text);

private slots:
    void btnOk_click();
    void btnCancel_click();
    void btnDiscard_click();

private:
    QLabel* m_pText = nullptr;
    QLabel* m_pPicture = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
    QPushButton* m_pDiscard = nullptr;
};
