/*
 * Passes requests to the host through two function pointers and turns the answers into Qt strings.
 * Get and Set return the callback's own result, or -1 while that callback is null, so a caller
 * that takes 0 as success sees a failure without a host. LoginUser, ChannelName and Ask are built
 * on these two, while Text needs only the language table.
 */
#include "setwise/setwiselink.h"

void CSetwiseLink::SetCallbacks(SetwiseGetFunc get, SetwiseSetFunc set, quintptr user)
{
    m_get = get;
    m_set = set;
    m_user = user;
}

QString CSetwiseLink::Text(const char* key) const
{
    const QString k = QString::fromUtf8(key);
    const auto it = m_texts.constFind(k);
    if (it != m_texts.constEnd())
        return it.value();
    // The prefix is 8 characters long, so "Setwise.Save" without a text gives "Save".
    return k.startsWith(QLatin1String("Setwise.")) ? k.mid(8) : k;
}

int CSetwiseLink::Get(int command, int channel, QByteArray* buffer) const
{
    // Sizes and zeroes the buffer first, so bytes the host leaves alone read as zero.
    buffer->fill('\0', kSetwiseBufferSize);
    if (!m_get)
        return -1;
    return m_get(command, channel, 0, buffer->data(), reinterpret_cast<void*>(m_user), 0);
}

int CSetwiseLink::Set(int command, int channel, QByteArray* data, void* value3) const
{
    if (!m_set)
        return -1;
    // Grows the caller's own array with zeros; data already longer than that goes out uncut.
    if (data && data->size() < kSetwiseBufferSize)
        data->append(QByteArray(kSetwiseBufferSize - data->size(), '\0'));
    return m_set(command, channel, value3, reinterpret_cast<void*>(m_user), data ? data->data() : nullptr);
}

int CSetwiseLink::SetValue(int command, int channel, void* value3, quintptr value) const
{
    if (!m_set)
        return -1;
    return m_set(command, channel, value3, reinterpret_cast<void*>(m_user), reinterpret_cast<void*>(value));
}

QString CSetwiseLink::LoginUser() const
{
    QByteArray buffer;
    if (Get(SETWISE_LOGIN_USER, 0, &buffer) != 0)
        return QString();
    return QString::fromUtf8(buffer.constData(), int(qstrnlen(buffer.constData(), size_t(buffer.size()))));
}

QString CSetwiseLink::ChannelName(int channel) const
{
    QByteArray buffer;
    if (Get(SETWISE_CHANNEL_NAME, channel, &buffer) == 0) {
        const QString name =
            QString::fromUtf8(buffer.constData(), int(qstrnlen(buffer.constData(), size_t(buffer.size())))).trimmed();
        if (!name.isEmpty())
            return name;
    }
    return Text("Setwise.Channel %1").arg(channel + 1);
}

bool CSetwiseLink::Ask(const QString& question) const
{
    // Cutting to one byte less than the buffer leaves room for the terminating zero Set pads on.
    QByteArray text = question.toUtf8().left(kSetwiseBufferSize - 1);
    return Set(SETWISE_CONFIRM, 0, &text) == 0;
}
