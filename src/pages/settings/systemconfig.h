#pragma once

#include "handles/recorddisklook.h"
#include "pages/settings/settingsvalues.h"
#include "pages/settings/systemconfigenv.h"
#include "widgets/titledialog.h"

#include <QHash>
#include <QStringList>

#include <functional>

class CAppContext;
class CFileLineEdit;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPropertyAnimation;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QTimeEdit;

// The system settings dialog of the title row: start-up, alarm reactions and sounds, default
// device login values, the daily device time check, language and skin, maximise behaviour, storage
// folders and formats, log keep times, and the backup and restore of these settings. A navigation
// column scrolls to the seven groups. Apply and Save, once the folders answered a look off the
// window's thread, write Config.ini, the settings object and the start entry with the desktop
// session; nothing is saved that cannot be used (a choice missing, a folder that cannot be
// written) and a failed write is reported. Backup checks its folder and writes its file off the
// window's thread too; Save closes once the record disks' questions were asked.
class CSystemConfig : public CTitleDialog
{
    Q_OBJECT
public:
    explicit CSystemConfig(QWidget* parent = nullptr, CSystemConfigEnv env = {});
    ~CSystemConfig() override;

    // Menu right that opens the dialog ("User.System Config").
    static constexpr int kSystemConfigRight = 0x2;
    // Opens a fresh dialog (800 by 600, modal) when the user holds the right; false otherwise.
    static bool Open(const CSystemConfigEnv& env = {});

    // The values the controls show now, with the sound working copy.
    CSettingsValues CurrentValues() const;
    enum class SaveResult {
        NotSaved,    // the reason was told; nothing changed
        Saved,       // every value, the start entry included
        SavedInPart, // all but the start entry, which stays as it was; told in one message
    };
    // Starts a save of the values shown: their folders are checked off the window's thread; once
    // they answer it sets the start entry, writes every key (AutoPower as the entry really is),
    // updates the settings object and the floating alarm window, offers each record folder whose
    // disk is away the disk now there (looked at off the window's thread too), asks to restart when
    // the language or the skin changed, and gives done the result once all of that answered. False,
    // and nothing done, while a look at the folders is out.
    bool SaveSystemConfig(std::function<void(SaveResult result)> done = {});
    // A save, a restore or a backup waits for its look at the folders (or the record disks).
    bool LookingAtFolders() const { return m_folderLookOut; }
    void HighlightNavButton(int index);
    void ScrollToGroup(int target);
    // Fields whose stored value the dialog could not show as it was (for the save's question).
    QStringList AdjustedFields() const;

public slots:
    void slo_valueChang(int value);
    void btnclick();
    void btnApple_click();
    void btnSave_click();
    void btnCancel_click();
    void slo_ckbCheckTime_stateChanged(int);
    void slo_ckbAutoFill_stateChanged(int);
    void slot_currentIndexChanged(int);
    void slot_textChange(const QString& text);
    void slot_btnSoundclick();
    void slot_btnBackupClick();
    void slot_btnRestoreClick();

private:
    // The folder a look is at now (named in the dialog when it does not answer).
    using LookAt = std::function<void(const QString& path)>;
    using FolderLook = std::function<void(const CSettingsValues::FolderCheck& check, const LookAt& at)>;
    using FolderAnswer = std::function<void(const QHash<QString, QString>& problems)>;
    using SaveDone = std::function<void(SaveResult result)>;
    // Runs look off the window's thread with a check of folders, then answer here with each folder
    // checked and why it cannot be used (empty: it can). One look at a time: false while one is
    // out. A look not answered within the notice time names in the dialog the folder it waits on
    // (first until it checks one or says where it is) with waitKey's words; an answer after the
    // dialog closed goes nowhere.
    bool LookAtFolders(const QString& first, FolderLook look, const char* waitKey, FolderAnswer answer);
    // The save once the folders of values answered; done gets the result once the record disks
    // were offered and the restart asked.
    void SaveChecked(CSettingsValues values, const QHash<QString, QString>& folderProblems, SaveDone done);
    // For each record folder of values whose disk is away (looked at off the window's thread):
    // asks whether the disk now there is its record disk from now on, and takes it on Yes; then,
    // with every answer in, then.
    void OfferRecordDisks(const CSettingsValues& values, std::function<void()> then);
    // The look found these folders' disks away: the operator is asked about each.
    void AskRecordDisks(const QStringList& away, std::function<void()> then);
    // The backup once its folder answered: the values shown, written off the window's thread.
    void WriteBackupFile(const QString& path, const QString& folder);
    void BuildForm(QWidget* central);
    void AlignRowLabels();
    QWidget* BuildBasic();
    QWidget* BuildAlarm();
    QWidget* BuildDeviceManager();
    QWidget* BuildSystemAndLanguage();
    QWidget* BuildRecord();
    QWidget* BuildLogs();
    QWidget* BuildBackup();
    // Sets the controls from values by the load rules; the sound copy too.
    void ShowValues(const CSettingsValues& values, bool opening);
    void SetSpin(QSpinBox* box, int value, const char* label, bool opening);
    void SelectLanguage(const QString& name, bool opening);
    void Connect();
    int GroupHeight(int index) const;

    CSystemConfigEnv m_env;
    CAppContext* m_ctx;
    CRecordDiskLook* m_diskLook;  // the record folders' look, off the window's thread
    bool m_folderLookOut = false; // a save's or a restore's look at the folders
    QString m_sounds[CSettingsValues::kSoundCount];
    QStringList m_adjusted;
    // The time box holds a time to save: Config.ini's, or one the operator put in. Otherwise a save
    // writes the time shown only with the check on, and leaves it unset (no check runs) when off.
    bool m_checkTimeSet = true;
    // The dialog opened with the check on and no time: the box seemed to say when it runs.
    bool m_checkOnWithoutTime = false;
    int m_savedStyle = 0; // the skin Config.ini names
    QPropertyAnimation* m_pAnimation = nullptr;

    QPushButton* btnBasic = nullptr;
    QPushButton* btnAlarm = nullptr;
    QPushButton* btnDeviceManager = nullptr;
    QPushButton* btnSystemAndLanguage = nullptr;
    QPushButton* btnRecord = nullptr;
    QPushButton* btnLogs = nullptr;
    QPushButton* btnBuckOrRe = nullptr;
    QScrollArea* scrollArea = nullptr;
    QGroupBox* grbBasic = nullptr;
    QGroupBox* grbAlarm = nullptr;
    QGroupBox* grbDeviceManager = nullptr;
    QGroupBox* grbSystemAndLanguage = nullptr;
    QGroupBox* grbRecord = nullptr;
    QGroupBox* grbLogs = nullptr;
    QGroupBox* grbBuckOrRe = nullptr;

    QComboBox* cmbInit = nullptr;
    QCheckBox* ckbAutoStart = nullptr;
    QCheckBox* ckbAutoLogin = nullptr;
    QCheckBox* ckbRecordePlan = nullptr;
    QCheckBox* ckbRecoveryPreview = nullptr;
    QComboBox* cmbReplayTime = nullptr;

    QCheckBox* ckbAlarmSound = nullptr;
    QCheckBox* ckbEmap = nullptr;
    QCheckBox* ckbAcceptAll = nullptr;
    QCheckBox* ckbEventDialog = nullptr;
    QComboBox* cmbAlarmType = nullptr;
    CFileLineEdit* lineSoundPath = nullptr;
    QPushButton* btnSound = nullptr;

    QCheckBox* ckbAutoFill = nullptr;
    QLabel* labPort = nullptr;
    QLineEdit* linePort = nullptr;
    QLabel* labUserName = nullptr;
    QLineEdit* lineUserName = nullptr;
    QLabel* labPassWord = nullptr;
    QLineEdit* linePassWord = nullptr;

    QCheckBox* ckbCheckTime = nullptr;
    QLabel* labCheckTime = nullptr;
    QComboBox* cmbCheckTime = nullptr;
    QTimeEdit* timeeditCheckTime = nullptr;
    QPushButton* btnCheckTime = nullptr;
    QComboBox* cmbLanguage = nullptr;
    QComboBox* cmbSkin = nullptr;
    QRadioButton* rdbFullScreen = nullptr;
    QRadioButton* rdbMaxWindow = nullptr;

    CFileLineEdit* linePicturePath = nullptr;
    CFileLineEdit* lineHandleRdPath = nullptr;
    CFileLineEdit* lineRemoteRdPath = nullptr;
    CFileLineEdit* lineBackupRdPath = nullptr;
    QRadioButton* rdbJPEG = nullptr;
    QRadioButton* rdbBMP = nullptr;
    QRadioButton* rdbH264 = nullptr;
    QRadioButton* rdbMP4 = nullptr;
    QRadioButton* rdbAVi = nullptr;
    QSpinBox* spbMinLimitSpace = nullptr;
    QSpinBox* spbHandlePackInterval = nullptr;
    QSpinBox* spbTimePackInterval = nullptr;
    QCheckBox* ckbisCover = nullptr;

    QSpinBox* spbAlarmLogSV = nullptr;
    QSpinBox* spbSysLogSV = nullptr;

    QPushButton* btnBackup = nullptr;
    QPushButton* btnRestore = nullptr;
    QPushButton* btnApple = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;

    QButtonGroup* m_maxGroup = nullptr;
    QButtonGroup* m_pictureGroup = nullptr;
    QButtonGroup* m_recordGroup = nullptr;
};
