/*
 * Drives one player port: calls go out to the player library chosen for it, and decoded pictures
 * come back through DecodeCallback to OnDecodedPicture or OnDecodedFrame. Opening a stream or a
 * file sets m_playSdk, which Player then uses to find the library for each later call; without
 * one, the methods answer false or 0. An open comes first, then StartPlay; StopPlay drops the
 * windows, and CloseStream or CloseFile frees the port for the next open. Player threads and the
 * pool's close threads also come in here, so m_callbackMutex guards the stored callbacks and
 * m_recordPathMutex the recording's path.
 */
#include "media/decodesoftchannel.h"

#include "core/toolfunction.h"
#include "core/workerpriority.h"
#include "logic/playsdkbinding.h"
#include "logic/sdkmanager.h"

#include <QDebug>
#include <QFile>
#include <QMetaObject>

namespace {
constexpr int kStreamBufferSize = 7680000;
constexpr qint64 kMarkerMinSize = 1036; // files this size or smaller are not looked into

void NoFileRef(int, void*)
{
}

// Decides two things: StartPlay gives these players the caller's display target and the others 0,
// and Pause hands PauseAllWindows the opposite answer.
bool DrawsIntoWindow(int playSdk)
{
    return playSdk == 4 || playSdk == 9;
}

// Holds the player's picture past its callback: one reference for every window, no copy.
VideoPicturePtr KeepPicture(const SPlaySdkPicture& given)
{
    // keep may be missing or may return null; OnDecodedPicture is then handed a null picture.
    SPlaySdkPicture* kept = given.keep ? given.keep(&given) : nullptr;
    if (!kept)
        return nullptr;
    const uint8_t* const planes[3] = {kept->plane[0], kept->plane[1], kept->plane[2]};
    auto release = kept->release;
    // The lambda gives back the reference that keep took, so it has to run once the wrapped
    // picture is no longer used; until then the planes belong to the player and are only pointed
    // at.
    return CVideoPicture::Wrap(planes, kept->stride, kept->width, kept->height, [kept, release] {
        if (release)
            release(kept);
    });
}
} // namespace

CDecodeSoftChannel::CDecodeSoftChannel(int port) : CDecodeChannel(port)
{
}

CDecodeSoftChannel::~CDecodeSoftChannel() = default;

CPlaySdk* CDecodeSoftChannel::Player() const
{
    return CSdkManager::GetInstance()->GetPlaySdk(m_playSdk.load());
}

int CDecodeSoftChannel::DecoderOf(int deviceSdk)
{
    const int p = CSdkManager::GetInstance()->GetDecoderOf(deviceSdk);
    // Only -1 falls back: if device SDK 7 has no decoder of its own, player 7 is used.
    return p == -1 ? deviceSdk : p;
}

// The pool sets the callback right after creating a channel, before an open has chosen the player,
// so each successful open hands the stored one to the player now in use.
void CDecodeSoftChannel::RegisterPasswordCallback(CPlaySdk* sdk)
{
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    if (m_password)
        sdk->SetNeedDecodePasswordCallbackFun(Port(), m_password, m_passwordUser);
}

void CDecodeSoftChannel::AskForPicturesByReference(CPlaySdk* sdk)
{
    // A player that refuses leaves this false, and DecodeCallback then takes plain frames. Asked
    // before the open, so that the answer is known when the first frame arrives.
    m_byReference = sdk->SetParam(Port(), kPlaySdkParamPictureByReference, 1);
}

void CDecodeSoftChannel::DecodeCallback(int, const unsigned char* data, int length, int width, int height, int kind,
                                        int, void* user)
{
    // The player's port thread decodes for the windows and hands the pictures over here: it runs
    // at the workers' priority, below the GUI thread (the player leaves its threads as started).
    CWorkerPriority::LowerCallingThread();
    auto* channel = static_cast<CDecodeSoftChannel*>(user);
    if (!channel)
        return;
    // The data is read as an SPlaySdkPicture only if the kind says so, the player accepted the
    // parameter and the length is exactly the struct's size; anything else goes on as a plain
    // frame.
    if (kind == kPlaySdkFramePicture && channel->m_byReference.load() && data
        && length == int(sizeof(SPlaySdkPicture))) {
        channel->OnDecodedPicture(KeepPicture(*reinterpret_cast<const SPlaySdkPicture*>(data)));
        return;
    }
    channel->OnDecodedFrame(data, length, width, height);
}

bool CDecodeSoftChannel::OpenStream(int, int deviceSdk, bool live)
{
    const int wanted = DecoderOf(deviceSdk);
    if (m_opened.load()) {
        // The port stays with the player that opened it; another player would get calls for a
        // port it never opened while this one stays open.
        if (wanted != m_playSdk.load()) {
            qWarning().noquote() << "decode port" << Port() << "is open on player" << m_playSdk.load()
                                 << "and cannot switch to player" << wanted;
            return false;
        }
        // A second opener shares the open stream; its live flag has no effect.
        return true;
    }
    // Set before Player, which reads it. A failed open leaves the number in place, and the next
    // open overwrites it.
    m_playSdk = wanted;
    CPlaySdk* sdk = Player();
    if (!sdk)
        return false;
    AskForPicturesByReference(sdk);
    // The player keeps this as the callback's user pointer, so the channel must outlive the open
    // port; the pool's destructor closes the ports before it deletes the channels.
    const bool ok = sdk->OpenStreamEx(Port(), kStreamBufferSize, live ? 0 : 1, DecodeCallback, 1, this);
    if (ok) {
        m_opened = true;
        RegisterPasswordCallback(sdk);
    }
    return ok;
}

bool CDecodeSoftChannel::CloseStream(int)
{
    if (!m_opened.load())
        return true;
    CPlaySdk* sdk = Player();
    // On a refusal the port stays marked open and keeps its recording path, which is what sends
    // the pool's ClosePort on to CloseFile.
    if (!sdk || !sdk->CloseStream(Port()))
        return false;
    m_opened = false;
    m_fileOpen = false;
    SetRecordPath(QString()); // the port's close ends its recording
    return true;
}

// Takes the device SDK's number from the file name, up to the first underscore: "/rec/7_1.dat"
// gives 7 and then the decoder of 7. A name without a leading number, such as "front_1.dat",
// counts as 0, and so does an avi or mp4 file whatever its name.
int CDecodeSoftChannel::ChoosePlayerForFile(const QByteArray& path)
{
    const int dot = path.lastIndexOf('.');
    const QByteArray extension = dot > 0 ? path.mid(dot + 1) : QByteArray();
    const bool container = extension == "avi" || extension == "mp4";
    const int slash = path.lastIndexOf('/');
    QByteArray name = slash >= 0 ? path.mid(slash + 1) : path;
    const int underscore = name.indexOf('_');
    if (underscore >= 0)
        name.truncate(underscore);
    bool isNumber = false;
    int number = name.toInt(&isNumber, 10);
    if (!isNumber || container)
        number = 0;
    int player = DecoderOf(number);
    // A file that begins with 264DV goes to player 0 even if its name says otherwise. A file that
    // is missing, cannot be opened or has at most 1036 bytes keeps the choice made by name; one of
    // 1037 bytes is looked into.
    if (player != 0) {
        QFile file(QString::fromLocal8Bit(Utf8ToLocal8Bit(path)));
        if (file.exists() && file.size() > kMarkerMinSize && file.open(QIODevice::ReadOnly)) {
            if (file.read(5) == "264DV")
                player = 0;
        }
    }
    return player;
}

bool CDecodeSoftChannel::OpenFile(int, int, const char* pathUtf8)
{
    if (!pathUtf8)
        return false;
    // Stricter than OpenStream: an open port is refused even on the same player, since it may be
    // playing something else.
    if (m_opened.load()) {
        qWarning().noquote() << "decode port" << Port() << "is already open";
        return false;
    }
    const QByteArray path(pathUtf8);
    m_playSdk = ChoosePlayerForFile(path);
    CPlaySdk* sdk = Player();
    if (!sdk)
        return false;
    const int player = m_playSdk.load();
    // For files these two players are opened without a decode callback, so there is no form of
    // picture to ask for.
    const bool noPictures = player == 3 || player == 11;
    if (!noPictures)
        AskForPicturesByReference(sdk);
    // Held from before the open, so the space cleanup cannot take the file away meanwhile.
    CFilesInUse::Hold hold(QString::fromUtf8(path));
    const bool ok = sdk->OpenFileEx(Port(), path.constData(), NoFileRef, noPictures ? nullptr : DecodeCallback, this);
    m_opened = ok;
    m_fileOpen = ok;
    // On success the hold moves into the channel and lasts until CloseFile; on failure it ends
    // with this function.
    if (ok)
        m_fileHold = std::move(hold);
    if (ok)
        RegisterPasswordCallback(sdk);
    return ok;
}

bool CDecodeSoftChannel::CloseFile(int)
{
    CPlaySdk* sdk = Player();
    if (!sdk)
        return false;
    const bool ok = sdk->CloseFile(Port());
    // Unlike CloseStream, this clears the state whatever the player answered, so the port can be
    // opened again. The hold on the file goes only after the player's close has returned.
    m_opened = false;
    m_fileOpen = false;
    m_fileHold = CFilesInUse::Hold();
    SetRecordPath(QString());
    return ok;
}

bool CDecodeSoftChannel::StartPlay(intptr_t displayTarget)
{
    CPlaySdk* sdk = Player();
    if (!sdk)
        return false;
    const bool ok = sdk->StartPlay(Port(), DrawsIntoWindow(m_playSdk.load()) ? displayTarget : 0);
    if (ok)
        PlayAllWindows();
    return ok;
}

bool CDecodeSoftChannel::StopPlay(int)
{
    CPlaySdk* sdk = Player();
    if (!sdk)
        return false;
    const bool ok = sdk->StopPlay(Port());
    // Done even when the player refused the stop. The windows are gone afterwards and must be
    // added again for the next play.
    ResetLastSize();
    RemoveAllWindows();
    m_pause = 0;
    return ok;
}

bool CDecodeSoftChannel::InputData(int, const unsigned char* data, int length, int dataType)
{
    CPlaySdk* sdk = Player();
    return sdk && sdk->InputData(Port(), data, length, dataType);
}

bool CDecodeSoftChannel::PlaySound(int)
{
    CPlaySdk* sdk = Player();
    return sdk && sdk->PlaySound(Port());
}

bool CDecodeSoftChannel::StopSoundShare(int)
{
    CPlaySdk* sdk = Player();
    return sdk && sdk->StopSoundShare(Port());
}

bool CDecodeSoftChannel::CatchPic(int, const char* path, int pictureType)
{
    CPlaySdk* sdk = Player();
    return sdk && sdk->CatchPic(Port(), path, pictureType);
}

bool CDecodeSoftChannel::SetColor(int, int brightness, int contrast, int saturation, int hue)
{
    CPlaySdk* sdk = Player();
    return sdk && sdk->SetColor(Port(), 0, brightness, contrast, saturation, hue);
}

bool CDecodeSoftChannel::GetColor(int, int* brightness, int* contrast, int* saturation, int* hue)
{
    CPlaySdk* sdk = Player();
    if (!sdk)
        return false;
    // Read into locals because each output pointer may be null. When the player fails, the outputs
    // get what it left here, 0 if untouched; without a player they are not written at all.
    int b = 0, c = 0, s = 0, h = 0;
    const bool ok = sdk->GetColor(Port(), 0, &b, &c, &s, &h);
    if (brightness)
        *brightness = b;
    if (contrast)
        *contrast = c;
    if (saturation)
        *saturation = s;
    if (hue)
        *hue = h;
    return ok;
}

bool CDecodeSoftChannel::PlayFast(int)
{
    CPlaySdk* sdk = Player();
    return sdk && sdk->PlayFast(Port());
}

bool CDecodeSoftChannel::PlaySlow(int)
{
    CPlaySdk* sdk = Player();
    return sdk && sdk->PlaySlow(Port());
}

bool CDecodeSoftChannel::Pause(int, bool pause)
{
    CPlaySdk* sdk = Player();
    // If the player refuses, m_pause and the windows stay as they were and keep matching it.
    if (!sdk || !sdk->PlayPause(Port(), pause))
        return false;
    m_pause = pause ? 1 : 0;
    PauseAllWindows(pause, !DrawsIntoWindow(m_playSdk.load()));
    return true;
}

bool CDecodeSoftChannel::SetPlayPos(int, float position)
{
    CPlaySdk* sdk = Player();
    return sdk && sdk->SetPlayPos(Port(), position);
}

float CDecodeSoftChannel::GetPlayPos(int)
{
    CPlaySdk* sdk = Player();
    return sdk ? sdk->GetPlayPos(Port()) : 0.0f;
}

bool CDecodeSoftChannel::StepForward(int)
{
    CPlaySdk* sdk = Player();
    return sdk && sdk->PlayOneByOneForhead(Port());
}

bool CDecodeSoftChannel::StepBackward(int)
{
    CPlaySdk* sdk = Player();
    return sdk && sdk->PlayOneByOneBack(Port());
}

int CDecodeSoftChannel::GetBufferValue(int, int kind)
{
    CPlaySdk* sdk = Player();
    return sdk ? sdk->GetBufferValue(Port(), kind) : 0;
}

int CDecodeSoftChannel::GetSourceBufferRemain(int)
{
    CPlaySdk* sdk = Player();
    return sdk ? sdk->GetSourceBufferRemain(Port()) : 0;
}

bool CDecodeSoftChannel::ResetSourceBuffer(int)
{
    CPlaySdk* sdk = Player();
    return sdk && sdk->ResetSourceBuffer(Port());
}

bool CDecodeSoftChannel::ResetBuffers(int)
{
    CPlaySdk* sdk = Player();
    // Buffer 1 is reset only if buffer 3 was, so false can also mean that half of the work is
    // done.
    return sdk && sdk->ResetBuffer(Port(), 3) && sdk->ResetBuffer(Port(), 1);
}

bool CDecodeSoftChannel::RefreshPlay(int)
{
    CPlaySdk* sdk = Player();
    return sdk && sdk->RefreshPlay(Port());
}

bool CDecodeSoftChannel::QueryInfo(int, int code, void* buffer, int bufferLength, int* returnedLength)
{
    CPlaySdk* sdk = Player();
    return sdk && sdk->QueryInfo(Port(), code, buffer, bufferLength, returnedLength);
}

bool CDecodeSoftChannel::IsH265()
{
    CPlaySdk* sdk = Player();
    return sdk && sdk->GetH265(Port());
}

bool CDecodeSoftChannel::StartDataRecord(int, const char* path, int format)
{
    CPlaySdk* sdk = Player();
    const bool ok = sdk && path && sdk->StartDataRecord(Port(), path, format);
    // Kept only when the player started: a refused start leaves the path of a recording already
    // running.
    if (ok)
        SetRecordPath(QString::fromUtf8(path));
    return ok;
}

bool CDecodeSoftChannel::StopDataRecord(int)
{
    CPlaySdk* sdk = Player();
    const bool ok = sdk && sdk->StopDataRecord(Port());
    // Cleared only after the player's stop has returned, so a stop that hangs still shows its file
    // in the pool's RecordPaths, but then cleared even if the player refused.
    SetRecordPath(QString());
    return ok;
}

QString CDecodeSoftChannel::RecordPath() const
{
    // Copied under the lock, since the pool may read it while a close thread is clearing it.
    std::lock_guard<std::mutex> lock(m_recordPathMutex);
    return m_recordPath;
}

void CDecodeSoftChannel::SetRecordPath(const QString& path)
{
    std::lock_guard<std::mutex> lock(m_recordPathMutex);
    m_recordPath = path;
}

bool CDecodeSoftChannel::SetVolume(int, int volume)
{
    CPlaySdk* sdk = Player();
    return sdk && sdk->SetVolume(Port(), volume);
}

int CDecodeSoftChannel::GetVolume(int)
{
    CPlaySdk* sdk = Player();
    return sdk ? sdk->GetVolume(Port()) : 0;
}

bool CDecodeSoftChannel::SetParam(int, int id, intptr_t value)
{
    CPlaySdk* sdk = Player();
    return sdk && sdk->SetParam(Port(), id, value);
}

// The queued call runs in the thread the channel belongs to, which needs a running event loop; Qt
// drops it if the channel is deleted first.
void CDecodeSoftChannel::FileEndTrampoline(int port, void* user)
{
    auto* channel = static_cast<CDecodeSoftChannel*>(user);
    if (!channel)
        return;
    // Out of the player's thread: the receiver may stop and reopen the port.
    QMetaObject::invokeMethod(
        channel,
        [channel, port] {
            PlaySdkFileEndCallback callback;
            void* callbackUser;
            {
                // Read when the queued call runs, not when the file ended, so a callback replaced
                // or cleared in between is respected. It is called outside the lock, so the
                // receiver may set a new one.
                std::lock_guard<std::mutex> lock(channel->m_callbackMutex);
                callback = channel->m_fileEnd;
                callbackUser = channel->m_fileEndUser;
            }
            if (callback)
                callback(port, callbackUser);
        },
        Qt::QueuedConnection);
}

bool CDecodeSoftChannel::SetFileEndCallBack(int, PlaySdkFileEndCallback callback, void* user)
{
    CPlaySdk* sdk = Player();
    if (!sdk)
        return false;
    {
        // Stored before the player is told, so the trampoline finds it from the first call on. An
        // open does not register it again as it does the password callback, so set it after the
        // open that chooses the player.
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        m_fileEnd = callback;
        m_fileEndUser = user;
    }
    return sdk->SetFileEndCallBack(Port(), callback ? FileEndTrampoline : nullptr, callback ? this : nullptr);
}

bool CDecodeSoftChannel::SetNeedDecodePasswordCallback(int, PlaySdkDecodePasswordCallback callback, void* user)
{
    {
        // Stored even when there is no player yet; false then only means that the registration
        // waits for the next successful open.
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        m_password = callback;
        m_passwordUser = user;
    }
    CPlaySdk* sdk = Player();
    return sdk && sdk->SetNeedDecodePasswordCallbackFun(Port(), callback, user);
}
