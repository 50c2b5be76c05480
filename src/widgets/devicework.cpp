#include "widgets/devicework.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "core/playwndinfo.h"
#include "data/organizationdata.h"

namespace {
// A playback window that plays from a device (2); 3 is a local file.
constexpr int kRemotePlayback = 2;
// A live window the tour opened; the tour plays on the first live page.
constexpr int kTourOpened = 3;
constexpr int kTourPage = 0;

QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}

void AddSection(QString& text, const QString& heading, const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    text += QStringLiteral("\n\n") + heading;
    for (const QString& line : lines)
        text += QStringLiteral("\n  ") + line;
}
} // namespace

CDeviceWork CDeviceWork::Of(const QVector<int>& deviceIds, const Sources& sources)
{
    COrganizationData* store = sources.store ? sources.store : COrganizationData::GetInstance();
    CAppContext* context = sources.context ? sources.context : CAppContext::GetInstance();
    CDeviceWork work;
    const int talking = context->nTalkDevId;
    for (int id : deviceIds) {
        work.recordings << store->RecordingChannelTitles(id);
        if (talking != 0 && talking == id) {
            const QString name = store->GetDeviceTitle(id);
            work.talks << (name.isEmpty() ? QString::number(id) : name);
        }
        for (int i = 0; i < CAppContext::kPlaybackWindows; ++i) {
            const CPlayWndInfo* w = context->GetPlaybackWndInfo(i);
            if (w && w->nState == kRemotePlayback && w->nDevId == id)
                work.playbacks << store->GetChannelTitle(id, w->nChannel);
        }
        if (sources.downloads)
            work.downloads << sources.downloads(id);
        if (context->nTourRunning == 0)
            continue;
        for (int i = 0; i < CAppContext::kLiveWindows; ++i) {
            const CPlayWndInfo* w = context->GetLiveWndInfo(kTourPage, i);
            if (w && w->nPlayStatus == 1 && w->nPlayType == kTourOpened && w->nDevId == id) {
                work.tour = context->strTourPlanName;
                work.tourWindows << store->GetChannelTitle(id, w->nChannel);
            }
        }
    }
    return work;
}

bool CDeviceWork::ConfirmEnding(const QVector<int>& deviceIds, const Sources& sources, const QString& lead,
                                bool askAlways, bool resumes, const std::function<bool(const QString&)>& ask)
{
    CDeviceWork work = Of(deviceIds, sources);
    work.downloadsResume = resumes;
    return work.Confirm(lead, askAlways, ask);
}

bool CDeviceWork::IsEmpty() const
{
    return recordings.isEmpty() && talks.isEmpty() && playbacks.isEmpty() && downloads.isEmpty()
        && tourWindows.isEmpty();
}

QString CDeviceWork::Question(const QString& lead) const
{
    QString text = lead;
    AddSection(text, Tr(LANG_KEY("Main.These local recordings stop:")), recordings);
    AddSection(text, Tr(LANG_KEY("Main.This voice talk ends:")), talks);
    AddSection(text, Tr(LANG_KEY("Main.These playbacks stop:")), playbacks);
    AddSection(text,
               Tr(downloadsResume ? LANG_KEY("Main.These downloads break off until the device is logged in again:")
                                  : LANG_KEY("Main.These downloads stop:")),
               downloads);
    AddSection(text,
               Tr(downloadsResume
                      ? LANG_KEY("Main.The running tour %1 shows these channels again once the device is logged in:")
                      : LANG_KEY("Main.The running tour %1 no longer shows these channels:"))
                   .arg(QStringLiteral("\u201c%1\u201d").arg(tour)),
               tourWindows);
    return text;
}

bool CDeviceWork::Confirm(const QString& lead, bool askAlways, const std::function<bool(const QString&)>& ask) const
{
    if (IsEmpty() && !askAlways)
        return true;
    return ask && ask(Question(lead));
}
