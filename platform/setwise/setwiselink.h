#pragma once

#include "setwise/setwisecommands.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstring>

// What every screen of the library shares: the host's two callbacks with their user value, and
// the texts of the host's language.
class CSetwiseLink
{
public:
    void SetCallbacks(SetwiseGetFunc get, SetwiseSetFunc set, quintptr user);
    void SetTexts(const QHash<QString, QString>& texts) { m_texts = texts; }
    // The language's text of a "Setwise." key; without one, the key's own English after the prefix.
    QString Text(const char* key) const;

    // A get of kSetwiseBufferSize bytes into buffer; the host's result (0 ok).
    int Get(int command, int channel, QByteArray* buffer) const;
    // A set of data (kSetwiseBufferSize bytes, or none); the host's result.
    int Set(int command, int channel, QByteArray* data, void* value3 = nullptr) const;
    // A set whose data is a plain value rather than a buffer (the preview's start flag).
    int SetValue(int command, int channel, void* value3, quintptr value) const;

    // The device user name the host logs in with; empty when the host does not say.
    QString LoginUser() const;
    // A channel (from 0) by the name the host knows it by, else "Channel n".
    QString ChannelName(int channel) const;
    // Asks the operator through the host; false without a host or when the operator declines.
    bool Ask(const QString& question) const;

    template <typename T>
    static T Read(const QByteArray& buffer)
    {
        T rec{};
        std::memcpy(&rec, buffer.constData(), qMin(sizeof rec, size_t(buffer.size())));
        return rec;
    }
    template <typename T>
    static void Write(QByteArray* buffer, const T& rec)
    {
        if (size_t(buffer->size()) < sizeof rec)
            buffer->resize(int(sizeof rec));
        std::memcpy(buffer->data(), &rec, sizeof rec);
    }

private:
    SetwiseGetFunc m_get = nullptr;
    SetwiseSetFunc m_set = nullptr;
    quintptr m_user = 0;
    QHash<QString, QString> m_texts;
};
