#pragma once

#include <QObject>
#include <QVariant>

#include <functional>
#include <memory>

// A look at a record, picture or backup folder's file system (its mark, its rows' files) run off
// the window's thread: on the recording index's own thread, or on a thread of its own without an
// index. The answer comes back on the owner's thread; a folder that stops answering holds the
// look, never the window. An answer that comes after the owner went is dropped.
class CRecordDiskLook : public QObject
{
    Q_OBJECT
public:
    using Look = std::function<QVariant()>;
    using Answer = std::function<void(const QVariant& result)>;

    explicit CRecordDiskLook(QObject* parent = nullptr);
    ~CRecordDiskLook() override;

    // look runs off the window's thread, then answer on this object's thread with its result.
    void Run(Look look, Answer answer);
    // Looks run and not answered yet.
    int Pending() const { return m_pending; }

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    int m_pending = 0;
};
