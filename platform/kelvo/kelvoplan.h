#pragma once

#include <QDateTime>
#include <QString>
#include <QVector>

#include <array>

// What the backup program records, read from the data folder: the video channels and alarm inputs
// of backup.xml, the week of backupPeriod.xml and, for each channel's device, its address and login
// from data.xml. Regular periods (type bit 4) record by time; motion (2) and alarm (1) periods
// record while such an event of the channel's device is on.
class CKelvoPlan
{
public:
    static constexpr int kRegular = 4;
    static constexpr int kMotion = 2;
    static constexpr int kAlarm = 1;
    // Minutes recorded after an event ends when backup.xml does not say (its Linkpackettime).
    static constexpr int kDefaultAfterEventMinutes = 1;

    struct Device
    {
        int id = 0;
        QString name;
        QString address;
        int port = 0;
        QString user;
        QString password;
    };
    struct Channel
    {
        int deviceId = 0;
        int channel = 0;
    };
    struct Period
    {
        int start = 0; // seconds of the day
        int end = 0;
        int type = 0;
    };

    // Reads the three documents; a missing or unreadable one leaves its part empty and is named in
    // Problems().
    void Load(const QString& dataFolder);

    const QVector<Channel>& Channels() const { return m_channels; }
    // The alarm inputs on the backup list (channel = the input's number).
    const QVector<Channel>& AlarmInputs() const { return m_inputs; }
    // The listed alarm inputs of one device.
    QVector<int> AlarmInputsOf(int deviceId) const;
    // How long recording goes on after a motion or alarm event ended.
    qint64 AfterEventSeconds() const { return m_afterEventSeconds; }
    const Device* FindDevice(int id) const;
    const QVector<Period>& Day(int weekNo) const { return m_week[size_t(weekNo < 0 || weekNo > 6 ? 0 : weekNo)]; }
    // The record types (kRegular, kMotion, kAlarm) of the periods at that moment (Sunday is week
    // number 0).
    int TypesAt(const QDateTime& when) const;
    // True when the plan records regularly at that moment.
    bool IsPlanned(const QDateTime& when) const { return (TypesAt(when) & kRegular) != 0; }
    const QStringList& Problems() const { return m_problems; }

private:
    void LoadDevices(const QString& path);
    void LoadChannels(const QString& path);
    void LoadWeek(const QString& path);

    QVector<Device> m_devices;
    QVector<Channel> m_channels;
    QVector<Channel> m_inputs;
    qint64 m_afterEventSeconds = kDefaultAfterEventMinutes * 60;
    std::array<QVector<Period>, 7> m_week;
    QStringList m_problems;
};
