#pragma once

#include <QDateTime>
#include <QString>
#include <QVector>

#include <array>

// What the backup program records, read from the data folder: the video channels of backup.xml,
// the week of backupPeriod.xml and, for each channel's device, its address and login from
// data.xml. Only regular periods (type bit 4) are recorded by time.
class CKelvoPlan
{
public:
    static constexpr int kRegular = 4;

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
    const Device* FindDevice(int id) const;
    const QVector<Period>& Day(int weekNo) const { return m_week[size_t(weekNo < 0 || weekNo > 6 ? 0 : weekNo)]; }
    // True when the plan records regularly at that moment (Sunday is week number 0).
    bool IsPlanned(const QDateTime& when) const;
    const QStringList& Problems() const { return m_problems; }

private:
    void LoadDevices(const QString& path);
    void LoadChannels(const QString& path);
    void LoadWeek(const QString& path);

    QVector<Device> m_devices;
    QVector<Channel> m_channels;
    std::array<QVector<Period>, 7> m_week;
    QStringList m_problems;
};
