#pragma once

#include <QIcon>
#include <QImage>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>

// Process-wide settings and state object. Created on first use (on the GUI thread during
// start-up), lives until the process ends. It never writes a file: dialogs that change a
// setting write Config.ini themselves and assign the field here.
//
// Folders are found relative to the program folder (bin/): data "../Organization",
// resources "../ResourcesBlank" or "../ResourcesWhite" by [style] style, else "../".
//
// Threads: fields are written on the GUI thread only. Numbers and flags may be read from
// any thread. A text that another thread reads must be read there with Text(&field) and
// written with SetText(&field, value); both copy under one lock, so a reader never sees a
// text while it is being replaced. GUI-thread readers may read the fields directly.
class CAppContext
{
public:
    static CAppContext* GetInstance();

    // Test seam: the folder that plays the part of the program folder (bin/).
    // Must be called before the first GetInstance().
    static void SetProgramFolder(const QString& folder);
    static QString ProgramFolder();

    // (Re)reads Config.ini of the data folder into the setting fields below. Rules:
    // bool is true only for the exact text "true"; number = whole text as decimal, else 0;
    // leading number = leading decimal digits ("12abc" -> 12), else 0; text as stored.
    void ReadConfigIni();
    // Tree icons and the 23 title-bar/tab images from the resource folder (main window).
    void LoadTreeAndTabImages();
    QIcon GetTreeImage(int kind, int state) const;
    QString TreeIconPath(const QString& name) const;
    // Device-right map from the channel-right map; "admin" gets the single entry admin.
    void BuildDeviceRights();

    // Style number of a Config.ini ([style] style): 1 "ResourcesBlank", 2 "ResourcesWhite",
    // anything else 0 and an empty resource-folder name (the program folder's parent).
    static int StyleFromConfig(const QString& configPath, QString& resourceName);

    QString Text(const QString CAppContext::*field) const;
    void SetText(QString CAppContext::*field, const QString& value);
    QString AlarmSound(int type) const;
    void SetAlarmSound(int type, const QString& path);

    // Message maps, window records and log slots are added here by the run-time state part.

    // Tree icons: index table [kind][state] into the icon list; -1 gives a null icon.
    int nTreeIconIndex[6][4];
    QList<QIcon> listTreeIcons;

    // Set by the first-run wizard, read by main after it was accepted.
    bool bLoginAfterWizard = false;
    bool bRestartAfterWizard = false;

    QString strResourceFolder; // absolute, empty when missing
    QString strQssFolder;      // absolute, empty when missing
    QString strDataFolder;     // absolute "../Organization", empty when missing

    // Logged-in user.
    int nMenuRight = 0;                      // 65535 for the administrator
    QMap<QString, QString> mapChannelRight;  // "devId:channel" -> decimal right mask
    QMap<QString, QString> mapDeviceRight;   // devId -> decimal right mask
    QString strUserName;

    QString strUserInfoPath; // data folder + "/userinfo.xml"
    QString strRoleInfoPath; // data folder + "/roleinfo.xml"
    QString strViewInfoPath; // data folder + "/viewinfo.xml"

    // Config.ini, in the order of the file's groups.
    int nScale = 0;          // [Basic] Scale
    int nInit = 0;           // [Basic] Init
    int nReplayTime = 0;     // [Basic] ReplayTime, minutes
    bool bAutoLogin = false; // [Login] AutoLogin
    bool bAutoPower = false;
    bool bStartRecordPlan = false;
    bool bRecoverPreview = false;
    bool bDisablezucloud = false;
    bool bDisablekocloud = false;
    bool bPopDialog = false; // [Alarm]
    bool bPopEmap = false;
    bool bAcceptAll = false;
    bool bEventDialog = false;
    static constexpr int kAlarmSoundCount = 13;
    QString strAlarmSound[kAlarmSoundCount]; // by alarm type; 9 unused, 10 = Alarm_Sys
    bool bAutoFill = false;       // [Device] AutoFill
    QString strDevicePort;        // [Device] Port
    QString strDeviceUserName;    // [Device] UserName (strUserName is the logged-in user)
    QString strDevicePassWord;    // [Device] PassWord
    bool bMaxtype = false;        // [System] Maxtype
    QString strLanguage;          // [System] Language
    bool bIsCheck = false;        // [System] isCheck
    int nCheckDate = 0;           // [System] CheckDate, leading number
    QString strCheckTime;         // [System] CheckTime "hh:mm"
    QString strPicturePath;       // [Storage]
    QString strHandleRecordPath;
    QString strRemoteRecordPath;
    QString strBackupRecordPath;
    int nPicture = 0;             // 0 JPEG, 1 BMP
    int nRecord = 0;              // 0 H26X, 1 AVI, 2 MP4
    int nMiniLimitSpace = 0;      // MB, leading number
    int nHandlePackInterval = 0;  // minutes, leading number
    int nTimePackInterval = 0;    // minutes, leading number
    bool bIsCover = false;        // [Storage] isCover
    // [Logs] keep times in days, leading numbers. A missing key (or one without digits)
    // is -1: keep for ever. Readers treat any value <= 0 as keep, never as "delete all".
    int nAlarmLogSaveTime = -1;
    int nSystemLogSaveTime = -1;
    int nP2p = 0;                 // [P2P] p2p bit mask
    QString strServerIP;          // [tervel]
    int nServerPort = 0;
    QString strLoginName;
    QString strLoginPwd;
    int nType = 0;                // [tervel] type
    QString strName;              // [About]
    QString strVersion;
    QString strRealseData;
    QString strEmail;
    QString strHome;
    QString strContact;

    int nStyle = 0; // 1 ResourcesBlank, 2 ResourcesWhite, else 0

    // QPainterColor.ini of the Qss folder.
    int nTextColorR = 0, nTextColorG = 0, nTextColorB = 0; // all from PTBQFont1
    int nBgColorR = 0, nBgColorG = 0, nBgColorB = 0;       // PTBBG1..3
    int nTabHeight = 0;                                     // TabHight
    int nTopOffset = 0;                                     // top

    // Title-bar and tab images, in the order of TabImageNames(); null until loaded.
    static constexpr int kTabImageCount = 23;
    QImage tabImages[kTabImageCount];
    static const char* const* TabImageNames();

private:
    CAppContext();
    void ReadPainterColors();

    mutable QMutex m_textMutex;
};
