#pragma once

#include <QObject>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

// A look at a record, picture or backup folder's file system (its mark, its rows' files) run off
// the window's thread, in the lane of the folder it touches (CFolderJobs): a folder that stops
// answering holds its own looks, never the window nor the looks of another folder. The answer
// comes back on the owner's thread; an answer that comes after the owner went is dropped.
class CRecordDiskLook : public QObject
{
    Q_OBJECT
public:
    using Look = std::function<QVariant()>;
    using Answer = std::function<void(const QVariant& result)>;

    explicit CRecordDiskLook(QObject* parent = nullptr);
    ~CRecordDiskLook() override;

    // look runs off the window's thread, after the looks posted before it for the same folder,
    // then answer on this object's thread with its result. folder: the folder look touches (one
    // without a folder touches the index only).
    void Run(const QString& folder, Look look, Answer answer);
    void Run(Look look, Answer answer) { Run(QString(), std::move(look), std::move(answer)); }
    // The folders a look of folder posted now waits for: folder itself while a look of it has not
    // ended; others when every lane is taken by them; empty when it runs at once.
    static QStringList Holding(const QString& folder);
    // Looks run and not answered yet.
    int Pending() const { return m_pending; }

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    int m_pending = 0;
};
