#pragma once

#include <QString>

// Translation of user-visible texts by key ("Area.English text").
class CInitLanguage
{
public:
    static CInitLanguage* GetInstance();

    // A key without a translation is shown as the key itself.
    QString Translate(const QString& key) const;

private:
    CInitLanguage() = default;
};
