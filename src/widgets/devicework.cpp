/*
 * Collects what would end with a device's session or with the program and turns it into one
 * question for the operator. Of gathers for the given devices and OfProgram for all of them, both
 * through AddWindows for the talk, playbacks and tour; Confirm then decides whether to ask and
 * passes the text of Question to the caller's function. Nothing is stopped here: the caller acts
 * on the returned bool.
 */
#include "widgets/devicework.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "core/playwndinfo.h"
#include "data/organizationdata.h"

#include <QDir>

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

// A kind with nothing to list adds no heading either. Otherwise a blank line, the heading, then
// each entry on its own line indented by two spaces.
void AddSection(QString& text, const QString& heading, const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    text += QStringLiteral("\n\n") + heading;
    for (const QString& line : lines)
        text += QStringLiteral("\n  ") + line;
}

// The talk, playbacks and tour windows of the devices `mine` accepts, gathered into work.
void AddWindows(CDeviceWork& work, COrganizationData* store, CAppContext* context,
                const std::function<bool(int deviceId)>& mine)
{
    // Device id 0 means that no talk runs. A device without a title is named by its number, so the
    // talk is never listed as a blank line.
    if (const int talking = context->nTalkDevId; talking != 0 && mine(talking)) {
        const QString name = store->GetDeviceTitle(talking);
        work.talks << (name.isEmpty() ? QString::number(talking) : name);
    }
    // Goes window by window, so a channel playing in two windows is listed twice.
    for (int i = 0; i < CAppContext::kPlaybackWindows; ++i) {
        const CPlayWndInfo* w = context->GetPlaybackWndInfo(i);
        if (w && w->nState == kRemotePlayback && mine(w->nDevId))
            work.playbacks << store->GetChannelTitle(w->nDevId, w->nChannel);
    }
    if (context->nTourRunning == 0)
        return;
    for (int i = 0; i < CAppContext::kLiveWindows; ++i) {
        const CPlayWndInfo* w = context->GetLiveWndInfo(kTourPage, i);
        if (w && w->nPlayStatus == 1 && w->nPlayType == kTourOpened && mine(w->nDevId)) {
            // Set when a window matches, so for given devices tourRuns stays false if the running
            // tour shows none of them.
            work.tour = context->strTourPlanName;
            work.tourRuns = true;
            work.tourWindows << store->GetChannelTitle(w->nDevId, w->nChannel);
        }
    }
}
} // namespace

// An id given twice would list its work twice. Null sources fall back to the process-wide store
// and context.
CDeviceWork CDeviceWork::Of(const QVector<int>& deviceIds, const Sources& sources, bool resumes)
{
    COrganizationData* store = sources.store ? sources.store : COrganizationData::GetInstance();
    CAppContext* context = sources.context ? sources.context : CAppContext::GetInstance();
    CDeviceWork work;
    work.downloadsResume = resumes;
    // Device by device, in the order given.
    for (int id : deviceIds) {
        work.recordings << store->RecordingChannelTitles(id);
        // The callback's second argument is its deleted flag, the opposite of resumes. Without a
        // callback no downloads are listed.
        if (sources.downloads)
            work.downloads << sources.downloads(id, !resumes);
        AddWindows(work, store, context, [id](int deviceId) { return deviceId == id; });
    }
    return work;
}

// Here the filter accepts every device id but 0, so one AddWindows call covers all devices.
// downloadsResume keeps its default, as Question does not read it when programEnds is set.
CDeviceWork CDeviceWork::OfProgram(const Sources& sources)
{
    COrganizationData* store = sources.store ? sources.store : COrganizationData::GetInstance();
    CAppContext* context = sources.context ? sources.context : CAppContext::GetInstance();
    CDeviceWork work;
    work.programEnds = true;
    work.recordings = store->RecordingChannelTitles();
    AddWindows(work, store, context, [](int deviceId) { return deviceId != 0; });
    // The tour stops even while none of its windows plays yet.
    if (context->nTourRunning != 0) {
        work.tourRuns = true;
        work.tour = context->strTourPlanName;
    }
    if (sources.unfinishedDownloads)
        work.downloads = sources.unfinishedDownloads();
    work.partFolder = context->strRemoteRecordPath;
    return work;
}

bool CDeviceWork::ConfirmEnding(const QVector<int>& deviceIds, const Sources& sources, const QString& lead,
                                bool askAlways, bool resumes, const std::function<bool(const QString&)>& ask)
{
    return Of(deviceIds, sources, resumes).Confirm(lead, askAlways, ask);
}

bool CDeviceWork::IsEmpty() const
{
    // tourRuns counts by itself, because OfProgram can report a running tour with no windows yet.
    return recordings.isEmpty() && talks.isEmpty() && playbacks.isEmpty() && downloads.isEmpty()
        && tourWindows.isEmpty() && !tourRuns;
}

// Recordings, talk and playbacks read the same in both cases; downloads and the tour are worded by
// what becomes of them. The tour name is put in quotation marks even when empty, but its heading
// then has no windows under it and AddSection drops it.
QString CDeviceWork::Question(const QString& lead) const
{
    QString text = lead;
    AddSection(text, Tr(LANG_KEY("Main.These local recordings stop:")), recordings);
    AddSection(text, Tr(LANG_KEY("Main.This voice talk ends:")), talks);
    AddSection(text, Tr(LANG_KEY("Main.These playbacks stop:")), playbacks);
    const QString tourName = QStringLiteral("\u201c%1\u201d").arg(tour);
    if (programEnds) {
        // Downloads not finished are not taken up again at the next start: the operator is told
        // which they are and where what they wrote stays.
        AddSection(text, Tr(LANG_KEY("Main.These downloads are not finished:")), downloads);
        // Appended directly and not through AddSection, so it needs its own test for an empty
        // list; the single line break keeps it under the downloads.
        if (!downloads.isEmpty())
            text += QStringLiteral("\n")
                + Tr(LANG_KEY("Main.Their part files are kept in %1")).arg(QDir::toNativeSeparators(partFolder));
        // The whole tour stops, whichever channels it shows: it is named alone.
        if (tourRuns)
            text += QStringLiteral("\n\n") + Tr(LANG_KEY("Main.The running tour %1 stops.")).arg(tourName);
        return text;
    }
    AddSection(text,
               Tr(downloadsResume ? LANG_KEY("Main.These downloads break off until the device is logged in again:")
                                  : LANG_KEY("Main.These downloads stop:")),
               downloads);
    // The heading is translated before the name goes in, so each language can place %1 where it
    // needs it.
    AddSection(text,
               Tr(downloadsResume
                      ? LANG_KEY("Main.The running tour %1 shows these channels again once the device is logged in:")
                      : LANG_KEY("Main.The running tour %1 no longer shows these channels:"))
                   .arg(tourName),
               tourWindows);
    return text;
}

// With nothing running and askAlways false, ask is not called and the answer is yes. With
// askAlways and nothing running, the question is the lead alone.
bool CDeviceWork::Confirm(const QString& lead, bool askAlways, const std::function<bool(const QString&)>& ask) const
{
    if (IsEmpty() && !askAlways)
        return true;
    // A missing ask function counts as Cancel, so work is not ended without an answer.
    return ask && ask(Question(lead));
}
