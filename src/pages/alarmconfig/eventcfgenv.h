#pragma once

#include <QString>

#include <functional>

class CDefTimeSet;
class COrganizationData;
class COrganizationSignals;
class QWidget;

// What the alarm linkage page reaches outside itself: the data store and its device notices, the
// modal questions and messages, the corner notice and the section dialog. Empty members mean the
// process-wide objects; tests fill them.
class CEventCfgEnv
{
public:
    COrganizationData* store = nullptr;
    COrganizationSignals* notices = nullptr;
    std::function<bool(const QString& text)> ask;                   // modal question, true on OK
    std::function<int(const QString& text)> askSaveDiscard;         // unsaved edits: a CInformation::SaveChoice
    std::function<void(const QString& text)> inform;                // modal message
    std::function<void(QWidget* page, const QString& text)> notice; // default: a corner notice
    std::function<int(CDefTimeSet* dialog)> runDialog;              // default: exec()

    COrganizationData* Store() const;
    // Texts are shown as given (callers translate).
    bool Ask(const QString& text) const;
    int AskSaveDiscard(const QString& text) const;
    void Inform(const QString& text) const;
    void Notice(QWidget* page, const QString& text) const;
};
