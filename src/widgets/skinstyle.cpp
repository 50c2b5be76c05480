/*
 * Resolves style sheets, skin paths and translations through the application's singletons; no
 * result is kept here, so each call uses the folders and skin number set at that moment and
 * ReadSkinStyle reads its file again.
 */
#include "widgets/skinstyle.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "core/startup.h"

#include <QFile>

QString ReadSkinStyle(const QString& qssFileName)
{
    const CAppContext* ctx = CAppContext::GetInstance();
    QFile file(ctx->strQssFolder + QLatin1Char('/') + qssFileName);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return SubstituteResourceFolder(QString::fromUtf8(file.readAll()), ctx->strResourceFolder);
}

QString SkinPath(const QString& relative)
{
    return CAppContext::GetInstance()->strResourceFolder + relative;
}

bool IsDarkSkin()
{
    return CAppContext::GetInstance()->nStyle == 1;
}

QString Translate(const QString& key)
{
    return CInitLanguage::GetInstance()->Translate(key);
}
