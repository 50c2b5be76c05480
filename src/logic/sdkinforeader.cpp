/*
 * Turns an XML list of device and player SDKs into two maps keyed by SDK number. Load parses the
 * file, insists on both top-level elements and hands the Total element of each to its section
 * reader. An entry is read into a zeroed struct, its paths are checked against the folder of the
 * list file, and only then is it stored. An entry that breaks a rule is logged and added to the
 * problem list, and reading goes on with the next one. Accepted device entries are also copied
 * into the organization data singleton.
 */
#include "logic/sdkinforeader.h"

#include "data/datahelpers.h"
#include "data/organizationdata.h"
#include "logic/sdklibrary.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <tinyxml2.h>

#include <cstring>

using tinyxml2::XMLElement;

namespace {

// Number attributes are read atoi-style ("12abc" is 12, no digits 0).
bool ReadInt(const XMLElement* e, const char* name, int32_t* out)
{
    const char* value = e->Attribute(name);
    // A missing attribute leaves *out untouched, so the zero preset by the callers stays: an entry
    // without fac is treated as number 0.
    if (!value)
        return false;
    *out = DataHelpers::ToInt(value);
    return true;
}

// The array is taken by reference so that its size stays part of its type; as a plain pointer it
// would be lost before the copy.
template <size_t N>
bool ReadText(const XMLElement* e, const char* name, char (&out)[N])
{
    const char* value = e->Attribute(name);
    if (!value)
        return false;
    DataHelpers::CopyText(out, value);
    return true;
}

} // namespace

void CSdkInfoReader::Skip(const QString& what, const QString& why)
{
    // Only records the reason. The caller must leave the entry out itself, by continue or by
    // returning false.
    const QString text = QStringLiteral("%1 skipped: %2").arg(what, why);
    qWarning().noquote() << "SDKInfo.xml:" << text;
    m_problems << text;
}

void CSdkInfoReader::Load(const QString& path)
{
    m_listFile = path;
    m_netSdkList.clear();
    m_problems.clear();
    // An empty path counts as having no list: the device list stays empty and no problem is noted.
    if (path.isEmpty())
        return;

    tinyxml2::XMLDocument doc;
    if (doc.LoadFile(QFile::encodeName(path).constData()) != tinyxml2::XML_SUCCESS) {
        m_problems << QStringLiteral("cannot read %1: %2").arg(path, QString::fromUtf8(doc.ErrorStr()));
        qWarning().noquote() << "SDKInfo.xml:" << m_problems.last();
        return;
    }
    // Two elements side by side at the top; both must be there.
    const XMLElement* net = doc.FirstChildElement("NetSDK");
    const XMLElement* play = doc.FirstChildElement("PlaySDK");
    if (!net || !play) {
        m_problems << QStringLiteral("%1 lacks the NetSDK or the PlaySDK element").arg(path);
        qWarning().noquote() << "SDKInfo.xml:" << m_problems.last();
        return;
    }
    // Paths in the list are resolved against the folder of the list file, so the working directory
    // of the process does not matter.
    const QString sdkFolder = QFileInfo(path).absolutePath();
    // A section without a Total element is passed over without a problem being noted, and the
    // other section is still read.
    if (const XMLElement* total = net->FirstChildElement("Total"))
        ReadNetSection(total, sdkFolder);
    if (const XMLElement* total = play->FirstChildElement("Total"))
        ReadPlaySection(total, sdkFolder);
}

bool CSdkInfoReader::CheckPaths(const XMLElement* entry, const QString& sdkFolder, const char* path,
                                const char* dirPath, const QString& what)
{
    QString why;
    QString mainFile;
    // An entry without a library path stays listed; it simply gets no binding.
    if (path[0]) {
        mainFile = CSdkLibrary::ResolveInside(sdkFolder, QString::fromUtf8(path), &why);
        if (mainFile.isEmpty()) {
            Skip(what, why);
            return false;
        }
    }
    // Dirpath may be empty, and the last argument lets it name the SDK folder itself, as "." does;
    // a library path may not.
    if (dirPath[0] && CSdkLibrary::ResolveInside(sdkFolder, QString::fromUtf8(dirPath), &why, true).isEmpty()) {
        Skip(what, QStringLiteral("Dirpath: ") + why);
        return false;
    }
    // Companion files are checked only when the library itself is there.
    if (mainFile.isEmpty() || !QFileInfo::exists(mainFile))
        return true;
    // One unusable or missing companion drops the whole entry, although its library exists.
    for (const XMLElement* f = entry->FirstChildElement("Filepath"); f; f = f->NextSiblingElement("Filepath")) {
        const char* companion = f->Attribute("path");
        if (!companion) {
            Skip(what, QStringLiteral("a Filepath has no path"));
            return false;
        }
        const QString file = CSdkLibrary::ResolveInside(sdkFolder, QString::fromUtf8(companion), &why);
        if (file.isEmpty()) {
            Skip(what, QStringLiteral("Filepath: ") + why);
            return false;
        }
        if (!QFileInfo::exists(file)) {
            Skip(what, QStringLiteral("companion file \"%1\" is missing").arg(QString::fromUtf8(companion)));
            return false;
        }
    }
    return true;
}

void CSdkInfoReader::ReadNetSection(const XMLElement* total, const QString& sdkFolder)
{
    int32_t count = 0;
    // Without a Number attribute the section counts as empty, and no problem is noted.
    if (!ReadInt(total, "Number", &count))
        return;
    int examined = 0;
    // Number limits the elements looked at, not those accepted: the step after each continue
    // counts skipped entries too. With Number 2 and three elements the third is never read, even
    // if the first was skipped.
    for (const XMLElement* e = total->FirstChildElement("NetSDKName"); e && examined < count;
         e = e->NextSiblingElement("NetSDKName"), ++examined) {
        SdkInfo_t info;
        // Zeroing first makes each text whose attribute is absent an empty one, which CheckPaths
        // takes as "no path given".
        std::memset(&info, 0, sizeof info);
        ReadText(e, "path", info.path);
        ReadInt(e, "fac", &info.fac);
        ReadText(e, "Dirpath", info.Dirpath);
        ReadText(e, "Info", info.Info);
        const QString what = QStringLiteral("NetSDKName %1 (line %2)").arg(info.fac).arg(e->GetLineNum());
        if (!ReadInt(e, "decode", &info.decode)) {
            Skip(what, QStringLiteral("no decode attribute"));
            continue;
        }
        // The number indexes the decoder table.
        if (info.fac < 0 || info.fac >= kDecoderTableSize) {
            Skip(what, QStringLiteral("SDK number outside 0 to %1").arg(kDecoderTableSize - 1));
            continue;
        }
        if (!CheckPaths(e, sdkFolder, info.path, info.Dirpath, what))
            continue;
        // Of several accepted entries with one number, the last one read stays in the map.
        m_netSdkList[info.fac] = info;

        SDK_INFO shown;
        std::memset(&shown, 0, sizeof shown);
        shown.Valid = true;
        shown.SdkNo = info.fac;
        DataHelpers::CopyText(shown.Info, info.Info);
        COrganizationData::GetInstance()->AddSdkInfo(info.fac, shown);
    }
}

void CSdkInfoReader::ReadPlaySection(const XMLElement* total, const QString& sdkFolder)
{
    int32_t count = 0;
    if (!ReadInt(total, "Number", &count))
        return;
    int examined = 0;
    for (const XMLElement* e = total->FirstChildElement("PlaySDKName"); e && examined < count;
         e = e->NextSiblingElement("PlaySDKName"), ++examined) {
        PlaySdkInfo_t info;
        std::memset(&info, 0, sizeof info);
        ReadText(e, "path", info.path);
        ReadInt(e, "fac", &info.fac);
        const QString what = QStringLiteral("PlaySDKName %1 (line %2)").arg(info.fac).arg(e->GetLineNum());
        // Unlike for device entries, Dirpath must be present here, though it may be empty.
        if (!ReadText(e, "Dirpath", info.Dirpath)) {
            Skip(what, QStringLiteral("no Dirpath attribute"));
            continue;
        }
        if (!CheckPaths(e, sdkFolder, info.path, info.Dirpath, what))
            continue;
        // No range check is needed for the key: player numbers are values in the decoder table,
        // not indexes into it.
        m_playSdkList[info.fac] = info;
    }
}
