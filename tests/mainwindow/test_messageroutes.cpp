#include "mainwindow/messageroutes.h"

#include <QtTest>

using R = CMessageRoutes::Reply;
using N = CMessageRoutes::Notify;
Q_DECLARE_METATYPE(R)
Q_DECLARE_METATYPE(N)

// The routing tables of the message thread, code by code at the edges of every range.
class TestMessageRoutes : public QObject
{
    Q_OBJECT
private slots:
    void replies_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<R>("route");
        const QList<QPair<int, R>> rows = {
            {151, R::Drop}, {152, R::DeviceHandle}, {155, R::Drop}, {159, R::DeviceHandle}, {160, R::Drop},
            {201, R::Drop}, {202, R::DeviceHandle}, {251, R::Drop}, {252, R::Ptz}, {257, R::Ptz},
            {258, R::Drop}, {259, R::Ptz}, {261, R::Ptz}, {262, R::RemoteGet}, {263, R::RemoteSet},
            {264, R::ConfigHandle}, {265, R::Drop}, {266, R::ConfigHandle}, {271, R::ConfigHandle},
            {272, R::DeviceHandle}, {273, R::ConfigHandle}, {274, R::ChangeDevInfo}, {275, R::ChangeOverNet},
            {276, R::Drop}, {277, R::Upgrade}, {278, R::Drop}, {351, R::Drop}, {352, R::DeviceHandle},
            {353, R::DeviceHandle}, {354, R::Drop}, {401, R::Drop}, {402, R::Playback}, {406, R::Playback},
            {407, R::Drop}, {0, R::Drop}, {-1, R::Drop},
        };
        for (const auto& row : rows)
            QTest::addRow("%d", row.first) << row.first << row.second;
    }
    void replies()
    {
        QFETCH(int, code);
        QFETCH(R, route);
        QCOMPARE(CMessageRoutes::OfReply(code), route);
    }

    void notifications_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<N>("route");
        const QList<QPair<int, N>> rows = {
            {0, N::Drop}, {1, N::DeviceHandle}, {2, N::Alarm}, {3, N::DeviceHandle}, {4, N::DeviceHandle},
            {5, N::Log}, {6, N::DeviceHandle}, {8, N::DeviceHandle}, {9, N::Playback}, {10, N::SaveDevice},
            {11, N::SearchResult}, {12, N::DeviceHandleFile}, {13, N::DeviceHandle}, {14, N::Voice},
            {15, N::DecodePassword}, {16, N::DeviceHandleTip}, {17, N::UpdateDevice}, {18, N::Color},
            {19, N::Cloud}, {27, N::Cloud}, {28, N::CloudDeviceState}, {29, N::ReplayChange},
            {30, N::ReplayChange}, {31, N::NoVideoFile}, {32, N::ReplayPos}, {33, N::P2PImport},
            {34, N::CirrusLogin}, {35, N::Drop},
        };
        for (const auto& row : rows)
            QTest::addRow("%d", row.first) << row.first << row.second;
    }
    void notifications()
    {
        QFETCH(int, code);
        QFETCH(N, route);
        QCOMPARE(CMessageRoutes::OfNotify(code), route);
    }
};

QTEST_APPLESS_MAIN(TestMessageRoutes)
#include "test_messageroutes.moc"
