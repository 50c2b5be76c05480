#pragma once

#include "widgetfixture.h"

#include "core/appcontext.h"
#include "data/organizationdata.h"
#include "logic/deviceref.h"
#include "mainwindow/logservice.h"
#include "pages/cloud/cloudsignals.h"
#include "pages/devices/devicesenv.h"
#include "pages/devices/devicessignals.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <cstring>
#include <memory>

// What the Devices page tests stand on: the shipped language and skin, a store of thirteen
// devices across the add methods (IP, domain, serial, P2P, nuvola, CirrusCloud) in a small group
// tree, two SDK descriptions, and an environment whose main-window side stores through the store
// and emits the page's relay, and that records every post, log record handed with a change,
// question and notice.
struct DevicesFixture
{
    QTemporaryDir dir;
    std::unique_ptr<COrganizationData> store;
    CDevicesSignals relay;
    CCloudSignals cloudRelay;                     // the main window's cloud-account results
    QStringList told;                             // message boxes of the cloud panels
    QVector<DEVICE_INFO> added, updated, deleted; // records handed to the main window's operations
    QVector<int> deletedLists;                    // sizes of the lists deleted as one change
    QVector<bool> deletedSaves;                   // and whether each was to write data.xml
    QVector<Inner_Msg_t> posted;                  // requests to the logic layer
    struct LogRecord
    {
        int deviceId = 0;
        QString text;
    };
    QVector<LogRecord> logs; // operation-log records handed with the changes the store made
    QStringList questions, notices;
    QStringList informed; // message boxes with OK only
    QList<long> logins, logouts;
    QSet<long> loggingIn; // the operator's logins under way, as the device handle would say
    QList<int> configured;
    bool answer = true;
    bool configRight = true;
    CAppContext* ctx = nullptr;

    static QByteArray Data()
    {
        return R"(<?xml version="1.0" encoding="UTF-8"?>
<GlobalID ID="40"/>
<OrgInfo>
    <Org ID="0" OrgID="0" OrgName="Root" OrgType="0">
        <Org ID="1" OrgID="0" OrgName="Site A" OrgType="0">
            <Org ID="3" OrgID="1" OrgName="Floor 1" OrgType="0"/>
        </Org>
        <Org ID="4" OrgID="0" OrgName="Cloud" OrgType="0"/>
    </Org>
</OrgInfo>
<DeviceInfo>
    <Device ID="10" bIp="0" MAC="" DevName="Cam A" Adress="10.0.0.1" Port="8000" UserName="admin" PassWord="pw" TotalChannel="4" DigitChannel="0" AlarmChannel="0" DevFac="0" DevType="2" OrgID="1"/>
    <Device ID="11" bIp="1" MAC="" DevName="Domain box" Adress="cam.example" Port="80" UserName="admin" PassWord="pw" TotalChannel="8" DigitChannel="0" AlarmChannel="0" DevFac="0" DevType="4" OrgID="0"/>
    <Device ID="12" bIp="2" MAC="SN-12" DevName="Serial box" Adress="SN-12" Port="0" UserName="admin" PassWord="pw" TotalChannel="4" DigitChannel="0" AlarmChannel="0" DevFac="3" DevType="1" OrgID="3"/>
    <Device ID="13" bIp="3" MAC="M13" DevName="" Adress="P2P-13" Port="0" UserName="admin" PassWord="pw" TotalChannel="1" DigitChannel="0" AlarmChannel="0" DevFac="0" DevType="2" OrgID="0"/>
    <Device ID="14" bIp="0" MAC="" DevName="Orphan" Adress="10.0.0.14" Port="80" UserName="admin" PassWord="pw" TotalChannel="1" DigitChannel="0" AlarmChannel="0" DevFac="0" DevType="2" OrgID="1"/>
    <Device ID="15" bIp="5" MAC="" DevName="P2P three" Adress="P2P-15" Port="0" UserName="admin" PassWord="pw" TotalChannel="1" DigitChannel="0" AlarmChannel="0" DevFac="0" DevType="2" OrgID="1"/>
    <Device ID="16" bIp="9" MAC="" DevName="Nuvo 16" Adress="NV-16" Port="0" UserName="admin" PassWord="pw" TotalChannel="1" DigitChannel="0" AlarmChannel="0" DevFac="0" DevType="2" OrgID="4"/>
    <Device ID="17" bIp="9" MAC="" DevName="Nuvo 17" Adress="NV-17" Port="0" UserName="admin" PassWord="pw" TotalChannel="1" DigitChannel="0" AlarmChannel="0" DevFac="0" DevType="2" OrgID="4"/>
    <Device ID="18" bIp="9" MAC="" DevName="Nuvo 18" Adress="NV-18" Port="0" UserName="admin" PassWord="pw" TotalChannel="1" DigitChannel="0" AlarmChannel="0" DevFac="0" DevType="2" OrgID="4"/>
    <Device ID="19" bIp="16" MAC="" DevName="Cirrus 19" Adress="CR-19" Port="0" UserName="admin" PassWord="pw" TotalChannel="1" DigitChannel="0" AlarmChannel="0" DevFac="0" DevType="2" OrgID="0"/>
    <Device ID="20" bIp="16" MAC="" DevName="Cirrus 20" Adress="CR-20" Port="0" UserName="admin" PassWord="pw" TotalChannel="1" DigitChannel="0" AlarmChannel="0" DevFac="0" DevType="2" OrgID="0"/>
    <Device ID="21" bIp="0" MAC="" DevName="Recorder" Adress="10.0.0.21" Port="80" UserName="admin" PassWord="pw" TotalChannel="16" DigitChannel="0" AlarmChannel="0" DevFac="0" DevType="6" OrgID="1"/>
    <Device ID="22" bIp="0" MAC="" DevName="Hybrid" Adress="10.0.0.22" Port="37777" UserName="admin" PassWord="pw" TotalChannel="8" DigitChannel="0" AlarmChannel="0" DevFac="7" DevType="5" OrgID="3"/>
</DeviceInfo>
)";
    }

    // Once per test program.
    bool Setup()
    {
        widgetfixture::Setup();
        widgetfixture::SelectSkin(1);
        ctx = CAppContext::GetInstance();
        return dir.isValid();
    }

    // A fresh store of data and empty records before each test.
    bool Reset(const QByteArray& data = Data())
    {
        store.reset();
        QFile::remove(dir.filePath(QStringLiteral("data.xml")));
        QFile f(dir.filePath(QStringLiteral("data.xml")));
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
            return false;
        f.close();
        store.reset(new COrganizationData(dir.path(), false));
        if (store->LoadAll() != 0)
            return false;
        SDK_INFO sdk{};
        sdk.Valid = true;
        sdk.SdkNo = 0;
        std::strcpy(sdk.Info, "Norv");
        store->AddSdkInfo(0, sdk);
        sdk.SdkNo = 3;
        std::strcpy(sdk.Info, "Norv 3");
        store->AddSdkInfo(3, sdk);
        // Device 14's group goes away after loading: it has no row.
        store->UpdateDevice(14, [](DEVICE_INFO& d) { d.OrgID = 77; });
        added.clear();
        updated.clear();
        deleted.clear();
        deletedLists.clear();
        deletedSaves.clear();
        posted.clear();
        logs.clear();
        questions.clear();
        notices.clear();
        informed.clear();
        told.clear();
        logins.clear();
        loggingIn.clear();
        logouts.clear();
        configured.clear();
        answer = true;
        configRight = true;
        ctx->nP2p = 0;
        ctx->nMenuRight = 0xffff;
        ctx->bAutoFill = false;
        ctx->strDevicePort = QStringLiteral("8000");
        ctx->strDeviceUserName = QStringLiteral("admin");
        ctx->strDevicePassWord = QStringLiteral("Def 1234");
        ctx->bDisablezucloud = false;
        ctx->bDisablekocloud = false;
        return true;
    }

    // The cloud devices of Data() as the accounts' sign-ins of this session leave them: group 4
    // is the nuvola account's group, and the CirrusCloud devices 19 and 20 sit in that account's
    // group, which the program makes; neither is written to data.xml.
    void MakeAccountGroups()
    {
        store->SetNuvolaGroupId(4);
        ORG_INFO group;
        std::strcpy(group.OrgName, "Cirrus");
        const int cirrus = store->AddOrganization(&group);
        for (int id : {19, 20})
            store->UpdateDevice(id, [cirrus](DEVICE_INFO& d) { d.OrgID = cirrus; });
        store->SetCirrusCloudGroupId(cirrus);
    }

    // Online state and login handle of a stored device.
    void SetState(int id, int online, int handle)
    {
        store->UpdateDevice(id, [&](DEVICE_INFO& d) {
            d.OnlineState = online;
            d.LoginHandle = handle;
        });
    }

    // The main window's record of a deleted device the store holds.
    void LogDeleted(const DEVICE_INFO& d)
    {
        if (CDeviceRef(store->GetDevice(d.ID)))
            logs.append({d.ID, CLogService::DeletedDeviceText(d)});
    }

    CDevicesEnv Env()
    {
        CDevicesEnv env;
        env.store = store.get();
        env.signalSource = &relay;
        env.addDevice = [this](const DEVICE_INFO& d, const QString& record) {
            added.append(d);
            DEVICE_INFO copy(d);
            const int id = store->AddDevice(&copy);
            if (id <= 0)
                return -1;
            logs.append({id, record});
            emit relay.sig_AddDevice(id);
            return 0;
        };
        env.addDevices = [this](QVector<DEVICE_INFO>& list, QVector<int>* results,
                                const CDevicesEnv::Progress& progress, const QStringList& records) {
            added += list;
            const int r = store->AddDevices(list, results);
            if (r != 0)
                return r;
            for (int i = 0; i < results->size(); ++i) {
                if (results->at(i) > 0) {
                    logs.append({results->at(i), records.value(i)});
                    emit relay.sig_AddDevice(results->at(i));
                }
                if (progress)
                    progress(i + 1, int(results->size()));
            }
            return 0;
        };
        env.updateDevice = [this](const DEVICE_INFO& d, const QString& record) {
            updated.append(d);
            const int r = store->ModifyDevice(d.ID, &d);
            if (r == 0) {
                logs.append({d.ID, record});
                emit relay.sig_UpdateDevice(d.ID);
            }
            return r;
        };
        env.deleteDevice = [this](const DEVICE_INFO& d) {
            deleted.append(d);
            LogDeleted(d);
            emit relay.sig_DelDevice(d.ID, d.OrgID);
            return store->DeleteDevice(d.ID);
        };
        env.deleteDevices = [this](const QVector<DEVICE_INFO>& list, bool save) {
            deleted += list;
            deletedLists.append(int(list.size()));
            deletedSaves.append(save);
            QVector<int> ids;
            for (const DEVICE_INFO& d : list) {
                ids.append(d.ID);
                LogDeleted(d);
            }
            emit relay.sig_DelDevices(ids);
            return store->DeleteDevices(ids, save);
        };
        env.login = [this](long id) { logins << id; };
        env.loggingIn = [this](long id) { return loggingIn.contains(id); };
        env.logout = [this](long id) { logouts << id; };
        env.post = [this](Inner_Msg_t* m) {
            posted.append(*m);
            return 0;
        };
        env.showRemoteConfigure = [this](int id) {
            configured << id;
            return true;
        };
        env.hasMenuRight = [this](int) { return configRight; };
        env.ask = [this](const QString& text) {
            questions << text;
            return answer;
        };
        env.notice = [this](const QString& text) { notices << text; };
        env.tell = [this](const QString& text) { informed << text; };
        env.run = [](QDialog*) { return 0; };
        env.clock = [] { return QDateTime(QDate(2024, 3, 1), QTime(12, 0, 0), Qt::UTC); };
        env.cloud.signalSource = &cloudRelay;
        env.cloud.post = env.post;
        env.cloud.tell = [this](const QString& text) { told << text; };
        env.cloud.run = [](QDialog*) { return 0; };
        env.cloud.configPath = dir.filePath(QStringLiteral("Config.ini"));
        return env;
    }

    static QString Tr(const char* key) { return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key)); }
    static QString LogText(const LogRecord& r) { return r.text; }
};
