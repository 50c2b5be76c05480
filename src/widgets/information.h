#pragma once

#include "widgets/titledialog.h"

class QLabel;
class QPushButton;
class QScrollArea;

// The program's message box: an icon for the kind of message, word-wrapped text, OK and an optional Cancel (and
// Discard for a question about unsaved edits). exec() returns 1 only after OK, 2 after Discard;
// Cancel, Esc and the close button give 0.
class CInformation : public CTitleDialog
{
    Q_OBJECT
public:
    explicit CInformation(QWidget* parent = nullptr);

    // What a message is about picks its icon: success and plain information the information
    // icon, warnings and errors the warning triangle, a question to confirm the question mark.
    enum MessageKind {
        KindInformation,
        KindSuccess,
        KindWarning,
        KindError,
        KindQuestion
    };
    static QString IconPath(MessageKind kind);
    // The caption's language key: warnings, errors and questions by their kind, a box with Cancel
    // of any other kind as a question, the rest as information.
    static QString CaptionKey(MessageKind kind, bool question);

    void SetText(const QString& text);
    void SetKind(MessageKind kind);
    MessageKind Kind() const { return m_kind; }
    void ShowCancelButton();
    // The box grows to its text: wider for a word (a folder path) longer than the text's column,
    // taller for more lines, so no text is cut and the text never runs into the buttons; a text
    // taller than kMaxTextHeight scrolls.
    static constexpr int kTextWidth = 231;
    static constexpr int kTextHeight = 81;
    static constexpr int kWideTextWidth = 560;
    static constexpr int kMaxTextHeight = 440;
    void ShowDiscardButton();

    // Answers to a question about unsaved edits.
    enum SaveChoice {
        ChoiceStay = 0,
        ChoiceSave = 1,
        ChoiceDiscard = 2
    };

    // The modal forms the pages use: a question (true only after OK) and a plain message.
    static bool Ask(const QString& text, MessageKind kind = KindQuestion);
    static void Tell(const QString& text, MessageKind kind = KindWarning);
    // Unsaved edits: "Save", "Discard" or "Cancel" (stay where they are); a SaveChoice.
    static int AskSaveDiscard(const QString& text);

    // Once the system ends the program nobody answers: a box is not shown, its text goes to the
    // log and it answers as a box closed by its close button (0), so no close waits on it.
    static void SetNobodyAnswers(bool nobodyAnswers);
    static bool NobodyAnswers();
    int exec() override;

private slots:
    void btnOk_click();
    void btnCancel_click();
    void btnDiscard_click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FitText();
    void UpdateCaption();

    MessageKind m_kind = KindWarning;
    QScrollArea* m_pTextArea = nullptr;
    QLabel* m_pText = nullptr;
    QLabel* m_pPicture = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
    QPushButton* m_pDiscard = nullptr;
    QWidget* m_pButtonRow = nullptr;
    QWidget* m_pForm = nullptr;
};
