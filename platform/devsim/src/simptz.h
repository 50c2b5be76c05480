#pragma once
// Where the camera of each channel points: pan, tilt and zoom move while a direction or zoom
// command runs (from its start to its stop, at the command's speed), presets remember a
// position and calling one goes back to it. Positions are whole units: pan in tenths of a
// degree 0..3599 (wrapping), tilt in tenths -900..900, zoom in tenths of a magnification 10..300.
#include <QMap>
#include <QString>

class CSimPtz
{
public:
    struct Position
    {
        int pan = 0, tilt = 0, zoom = 10;
        bool operator==(const Position& o) const { return pan == o.pan && tilt == o.tilt && zoom == o.zoom; }
    };

    // A movement or lens command (0-9, 32-35); stop ends the running motion of the channel.
    // Other commands change nothing here. Returns true when the command moves or stops.
    bool Command(int channel, int command, int speed, bool stop, qint64 nowMs);
    void StorePreset(int channel, int number, qint64 nowMs);
    void SetPreset(int channel, int number, const Position& p) { m_channels[channel].presets[number] = p; }
    // Goes to the stored position; false when the channel has no such preset.
    bool CallPreset(int channel, int number, qint64 nowMs);
    void RemovePreset(int channel, int number) { m_channels[channel].presets.remove(number); }
    bool HasPreset(int channel, int number) const;
    Position At(int channel, qint64 nowMs) const;
    Position PresetAt(int channel, int number) const;
    // The running motion's command, -1 when still.
    int Moving(int channel) const;

private:
    struct Channel
    {
        Position pos;
        int motion = -1;
        int speed = 0;
        qint64 since = 0;
        QMap<int, Position> presets;
    };
    static Position Advance(const Channel& c, qint64 nowMs);
    void Settle(Channel& c, qint64 nowMs);

    QMap<int, Channel> m_channels;
};
