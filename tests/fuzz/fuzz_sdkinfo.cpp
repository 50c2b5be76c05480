// The SDK list SDKInfo.xml: any content is read or refused without a fault, and every entry it
// accepts names files inside the SDK folder.
#include "fuzzdocument.h"

#include "logic/sdkinforeader.h"

#include <QFileInfo>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzzdoc::Write("SDKInfo.xml", data, size);
    CSdkInfoReader reader;
    reader.Load(path);
    const QString folder = QFileInfo(path).absolutePath() + QLatin1Char('/');
    for (const auto& entry : reader.NetSdkList()) {
        const QString library = QString::fromUtf8(entry.second.path);
        if (library.isEmpty())
            continue;
        const QString full = QDir::cleanPath(QDir::isAbsolutePath(library) ? library : folder + library);
        if (!full.startsWith(folder))
            fuzzdoc::Fail("an accepted entry names a file outside the SDK folder", library.toUtf8());
    }
    return 0;
}
