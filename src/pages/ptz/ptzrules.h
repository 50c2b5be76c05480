#pragma once

#include "core/innermsg.h"
#include "logic/configurerecords.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// The PTZ panel's rules that need no widget: the requests it posts itself (presets, cruises),
// the texts of its preset and cruise lists, and which toggle shows a channel's running function.
class CPtzRules
{
public:
    // Which start/stop toggle shows a running function (the stored mode of the channel).
    enum Toggle : int {
        kToggleNone = -1,
        kToggleScan = 1,
        kTogglePattern = 2,
        kToggleCruise = 3,
        kTogglePan = 4
    };

    static constexpr int kPresets = 128;
    static constexpr int kCruises = 8;
    static constexpr int kNameBytes = 31;       // a preset name in the device's point record
    static constexpr int kMaxCruisePoints = 64; // points a cruise track holds in the store
    static constexpr int kMinStay = 5;
    static constexpr int kMaxStay = 255; // the stored stay time is one byte
    static constexpr int kDefaultPreset = 1;
    static constexpr int kDefaultStay = 10;
    static constexpr int kPresetStay = 10;
    static constexpr int kSpeeds = 8;

    static QByteArray ChannelKey(int device, int channel);
    // The name as the device keeps it: UTF-8, at most 31 bytes, cut on a character boundary and
    // at the first NUL.
    static QByteArray BoundName(const QString& name);
    static QString BoundNameText(const QString& name) { return QString::fromUtf8(BoundName(name)); }
    // The part of a list item's text after its first blank; empty without a blank.
    static QString ItemName(const QString& itemText);
    // "<number> <name>", or the bare number without a name.
    static QString ItemText(int number, const QString& name);
    // Toggle of a stored mode; none for 0 and unknown modes.
    static Toggle ToggleOfMode(int mode);
    // Whether a reply to a function request is one after which the toggles follow the store.
    static bool RefreshesToggles(const Inner_Msg_t& request);

    // Requests (kind 0, zero-filled). name: the edit's text; an empty one stands for the number.
    static Inner_Msg_t SavePreset(int device, int channel, int preset, const QString& name, int speed, int window);
    static Inner_Msg_t DeletePreset(int device, int channel, int preset, const QString& name, int window);
    static Inner_Msg_t QueryPresets(int device, int channel, bool fetch = false);
    static Inner_Msg_t QueryCruises(int device, int channel, int window);

    struct CruiseRow
    {
        int preset = kDefaultPreset;
        int stay = kDefaultStay;
    };
    static int ClampStay(int seconds);
    // Rewrites a track: one clear, then one add per row in order (every row, a single one too;
    // at most kMaxCruisePoints; presets outside 1..128 are left out, stays held in 5..255).
    static QVector<Inner_Msg_t> RewriteCruise(int device, int channel, int track, const QVector<CruiseRow>& rows,
                                              int speed, int window);
};
