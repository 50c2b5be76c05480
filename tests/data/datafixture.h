#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Small data.xml fixtures written into temporary folders by the data tests.
namespace DataFixture {

inline bool Write(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

inline QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Nested groups (one skipped for lacking ID, a second top-level tree that is not read), four devices
// (one lacks Port and is skipped) and channel links, two of which name an unknown device or group.
inline QByteArray Tree()
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<GlobalID ID="20"/>
<OrgInfo>
    <Org ID="0" OrgID="0" OrgName="Root" OrgType="0">
        <Org ID="1" OrgID="0" OrgName="Site A" OrgType="0">
            <Org ID="3" OrgID="1" OrgName="Floor &amp; 1" OrgType="0"/>
        </Org>
        <Org ID="2" OrgID="99" OrgName="Site B" OrgType="0"/>
        <Org OrgID="0" OrgName="No id">
            <Org ID="15" OrgID="0" OrgName="Hidden"/>
        </Org>
        <Org ID="4" OrgID="0" OrgName="nuvola" OrgType="0"/>
    </Org>
    <Org ID="30" OrgID="0" OrgName="Second tree"/>
</OrgInfo>
<DeviceInfo>
    <Device ID="10" bIp="0" MAC="" DevName="Cam A" Adress="10.0.0.1" Port="8000" UserName="admin" PassWord="pw&quot;1" TotalChannel="4" DigitChannel="0" AlarmChannel="2" DevFac="1" DevType="2" OrgID="1"/>
    <Device ID="11" bIp="2" MAC="SN123" DevName="Cloud cam" Adress="p2p-x" Port="0" UserName="u" PassWord="p" TotalChannel="1" DigitChannel="0" AlarmChannel="0" DevFac="3" DevType="2" OrgID="3"/>
    <Device ID="12" bIp="0" MAC="" DevName="" Adress="10.0.0.2" Port="80" UserName="" PassWord="" TotalChannel="16" DigitChannel="16" AlarmChannel="0" DevFac="1" DevType="4" OrgID="0"/>
    <Device ID="13" bIp="0" DevName="No port" Adress="10.0.0.9" TotalChannel="1" DigitChannel="0" AlarmChannel="0" DevFac="1" DevType="1" OrgID="0"/>
    <Device ID="14" bIp="0" MAC="" DevName="Site B cam" Adress="10.0.0.5" Port="80" UserName="" PassWord="" TotalChannel="2" DigitChannel="0" AlarmChannel="0" DevFac="1" DevType="2" OrgID="2"/>
</DeviceInfo>
<VideoChannelInfo>
    <Video ID="10" ChannelNo="0" OrgID="1"/>
    <Video ID="99" ChannelNo="0" OrgID="1"/>
    <Video ID="10" ChannelNo="1" OrgID="77"/>
    <Video ID="12" ChannelNo="3" OrgID="2"/>
</VideoChannelInfo>
)";
}

} // namespace DataFixture
