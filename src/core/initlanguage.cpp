#include "initlanguage.h"

CInitLanguage* CInitLanguage::GetInstance()
{
    static CInitLanguage* instance = new CInitLanguage();
    return instance;
}

QString CInitLanguage::Translate(const QString& key) const
{
    return key;
}
