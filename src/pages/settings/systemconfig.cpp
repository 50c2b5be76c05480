/*
 * Runs the modal dialog for the client's own settings: controls are built, filled by ShowValues
 * from a CSettingsValues, and read back by CurrentValues. Work that may touch a slow folder goes
 * through LookAtFolders, which runs it off the window's thread, allows one look at a time through
 * m_folderLookOut, and calls back with the answers. A save passes from SaveSystemConfig over
 * SaveChecked to OfferRecordDisks and AskRecordDisks, and reports its result through a callback at
 * the end of that chain. Backup and restore start from the values shown, and a restore ends in the
 * same SaveChecked. m_adjusted collects stored values the controls had to change, so that a save
 * can ask before it replaces them.
 */
#include "pages/settings/systemconfig.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "pages/settings/autostart.h"
#include "widgets/filelineedit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QTime>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <mutex>

namespace {
// Turns a key into the text of the current language. Keys are read as Latin-1, so they have to be
// plain literals of that kind.
QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}

// Names a widget and hands it back with its own type, so that creating, naming and storing fit in
// one expression. The name matters at run time: AlignRowLabels finds its labels by it.
template <class W>
W* Named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A label that opens a row also needs its name in the list of AlignRowLabels, or its row's control
// starts at another x than the rest.
QLabel* NewLabel(QWidget* parent, const char* name, const char* key)
{
    auto* label = Named(new QLabel(Tr(key), parent), name);
    label->setMinimumHeight(23);
    return label;
}

QCheckBox* NewCheck(QWidget* parent, const char* name, const char* key)
{
    auto* box = Named(new QCheckBox(Tr(key), parent), name);
    box->setMinimumHeight(23);
    return box;
}

// Every drop-down row 24 pixels high, through a transparent 1-by-24 icon.
QComboBox* NewCombo(QWidget* parent, const char* name)
{
    auto* combo = Named(new QComboBox(parent), name);
    combo->setMinimumHeight(23);
    combo->setIconSize(QSize(1, 24));
    return combo;
}

// Items whose position is their value (start page, replay time, check day) carry no data. Where
// position and value differ (alarm kind, language, skin) the value goes into data and is read back
// with currentData or findData.
void AddItem(QComboBox* combo, const QString& text, const QVariant& data = QVariant())
{
    // Built at the first call and shared by later ones. It must not become a namespace-level
    // object: a QPixmap needs the application object to exist first.
    static const QIcon blank = [] {
        QPixmap p(1, 24);
        p.fill(Qt::transparent);
        return QIcon(p);
    }();
    combo->addItem(blank, text, data);
}

// The range does part of the checking: setValue clamps what lies outside it, and SetSpin finds an
// out-of-range stored value by comparing afterwards.
QSpinBox* NewSpin(QWidget* parent, const char* name, int maximum)
{
    auto* spin = Named(new QSpinBox(parent), name);
    spin->setMinimumHeight(23);
    spin->setRange(0, maximum);
    return spin;
}

QGroupBox* NewGroup(QWidget* parent, const char* name, const char* key)
{
    auto* group = Named(new QGroupBox(Tr(key), parent), name);
    group->setFlat(true);
    return group;
}

// The caller has to add the item to a layout, which then owns it.
QSpacerItem* HSpacer(int width = 40)
{
    return new QSpacerItem(width, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

// Checks one button of an exclusive group, or none.
void CheckOnly(QButtonGroup* group, QAbstractButton* button)
{
    // An exclusive group refuses to uncheck its checked button, so exclusiveness is lifted while
    // the buttons are set. With a null button every comparison is false and the whole group ends
    // up unchecked, which is how an invalid stored choice is shown.
    group->setExclusive(false);
    for (QAbstractButton* b : group->buttons())
        b->setChecked(b == button);
    group->setExclusive(true);
}

// The alarm kinds of the sound combo and the sound slot of each.
const struct
{
    // Translation key of the name shown in the combo.
    const char* key;
    // Index into m_sounds, kept as the item's data. It is not the row: the first row, motion, has
    // slot 1. Slots 6, 9 and 10 have no row here, so their paths pass through the dialog as they
    // were loaded.
    int slot;
} kAlarmKinds[] = {
    {LANG_KEY("Main.Motion"), 1},      {LANG_KEY("Main.Shleter"), 2},  {LANG_KEY("Main.Video lost"), 3},
    {LANG_KEY("Main.Analyze"), 8},     {LANG_KEY("Main.Face"), 11},    {LANG_KEY("Main.Human"), 12},
    {LANG_KEY("Main.AlarmSensor"), 0}, {LANG_KEY("Main.DiskFull"), 4}, {LANG_KEY("Main.DiskError"), 5},
    {LANG_KEY("Main.Disconnect"), 7},
};
// A look at the settings' folders: the folder it is at (named when it does not answer) and why
// each folder checked cannot be used (empty: it can).
struct FolderLookState
{
    // Guards the two members below: the look writes them off the window's thread while the notice
    // timer may read them on it. Hold it briefly and not across a folder access, or the window
    // waits for the folder too.
    std::mutex mutex;
    // Set before a folder is touched, so that it names the right one when that access hangs.
    QString at;
    // Also serves as a cache: a path already in it is answered without a second access during the
    // same look.
    QHash<QString, QString> problems;
};

// The folder check once the look answered: its answers, read without touching the folders.
CSettingsValues::FolderCheck Answered(const QHash<QString, QString>& problems)
{
    // The answers are copied into the function, so it outlives the hash passed in. A path that was
    // not looked at yields an empty text, which reads as usable; the look must therefore have
    // covered each folder that will be asked about.
    return [problems](const QString& path) { return problems.value(path); };
}

// A settings backup file read off the window's thread over the values shown.
struct RestoreRead
{
    // Starts as the values shown in the controls and is overwritten by what the file holds, so a
    // key the file lacks keeps the shown value.
    CSettingsValues values;
    // One line per fault when the file is refused.
    QStringList problems;
    // Keys the file does not hold; the operator sees them before the save.
    QStringList missing;
    // False until the file passed its checks, and also when it was refused; the controls are
    // touched only when it is true.
    bool read = false;
};
} // namespace

// Builds the controls, then fills them, then connects them. The order is binding:
// HighlightNavButton and ShowValues use widgets that BuildForm creates.
CSystemConfig::CSystemConfig(QWidget* parent, CSystemConfigEnv env)
    : CTitleDialog(parent, true), m_env(std::move(env)), m_ctx(CAppContext::GetInstance()),
      m_diskLook(new CRecordDiskLook(this))
{
    setObjectName(QStringLiteral("CSystemConfig"));
    QWidget* central = AddContentForm(QStringLiteral("CSystemConfigClass"), QSize(800, 600),
                                      QStringLiteral("verticalLayout"));
    SetTitle(Tr(LANG_KEY("Main.System Config")));
    BuildForm(central);
    HighlightNavButton(0);
    const CSettingsValues stored = CSettingsValues::FromContext(*m_ctx);
    // Kept apart from the settings object, so that SaveChecked can tell whether the style differs
    // from the one last saved and a restart is worth offering.
    m_savedStyle = stored.style;
    ShowValues(stored, true);
    // The connections come last, so that filling the controls runs none of their slots.
    Connect();
}

CSystemConfig::~CSystemConfig() = default;

// Returns whether the dialog was opened, not whether anything was saved. False means the operator
// lacks the right to the system settings.
bool CSystemConfig::Open(const CSystemConfigEnv& env)
{
    // The title row hides nothing: the right is checked on every road that opens the dialog.
    if (!(env.MenuRight() & kSystemConfigRight))
        return false;
    // Lives on this stack frame, so RunModal has to keep hold until the dialog is closed; the
    // dialog and its child objects are gone when Open returns.
    CSystemConfig dialog(nullptr, env);
    dialog.resize(800, 600);
    dialog.setModal(true);
    env.RunModal(&dialog);
    return true;
}

// Lays out the navigation buttons, the scrolled groups and the bottom row. The group boxes must
// exist before the Build functions, since each of these puts its layout on its own box.
void CSystemConfig::BuildForm(QWidget* central)
{
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(row, 1);

    auto* nav = new QVBoxLayout;
    nav->setSpacing(0);
    // Each row holds the address of a member, which the loop fills. The order is that of the
    // groups and is repeated in HighlightNavButton, btnclick and GroupHeight; a new page has to go
    // into all of them at the same place.
    const struct
    {
        QPushButton** button;
        const char* name;
        const char* key;
    } buttons[] = {
        {&btnBasic, "btnBasic", LANG_KEY("Main.Basic Config")},
        {&btnAlarm, "btnAlarm", LANG_KEY("Main.Alarm Setting")},
        {&btnDeviceManager, "btnDeviceManager", LANG_KEY("Main.Device Manager")},
        {&btnSystemAndLanguage, "btnSystemAndLanguage", LANG_KEY("Main.System And Language")},
        {&btnRecord, "btnRecord", LANG_KEY("Main.Record store")},
        {&btnLogs, "btnLogs", LANG_KEY("Main.Logs Config")},
        {&btnBuckOrRe, "btnBuckOrRe", LANG_KEY("Main.Buckup/Restore")},
    };
    for (const auto& b : buttons) {
        *b.button = Named(new QPushButton(Tr(b.key), central), b.name);
        (*b.button)->setFixedSize(150, 50);
        nav->addWidget(*b.button);
    }
    nav->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    row->addLayout(nav);

    scrollArea = Named(new QScrollArea(central), "scrollArea");
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content follows the width of the view, while its minimum height of 1520 keeps it taller
    // than a normal dialog and so scrollable.
    scrollArea->setWidgetResizable(true);
    // Created without a parent; it becomes part of the dialog's object tree at setWidget below.
    auto* content = Named(new QWidget, "scrollAreaWidgetContents");
    content->resize(609, 1520);
    content->setMinimumHeight(1520);
    auto* groups = new QVBoxLayout(content);
    // No gaps between the groups: btnclick and slo_valueChang work out positions by adding up
    // group heights alone, and spacing would shift each further group by that much.
    groups->setSpacing(0);
    groups->setContentsMargins(9, 9, 10, 0);
    groups->addWidget(grbBasic = NewGroup(content, "grbBasic", LANG_KEY("Main.Basic Config")));
    groups->addWidget(grbAlarm = NewGroup(content, "grbAlarm", LANG_KEY("Main.Alarm Setting")));
    groups->addWidget(grbDeviceManager = NewGroup(content, "grbDeviceManager", LANG_KEY("Main.Device Manager")));
    groups->addWidget(
        grbSystemAndLanguage = NewGroup(content, "grbSystemAndLanguage", LANG_KEY("Main.System And Language")));
    groups->addWidget(grbRecord = NewGroup(content, "grbRecord", LANG_KEY("Main.Record store")));
    groups->addWidget(grbLogs = NewGroup(content, "grbLogs", LANG_KEY("Main.Logs Config")));
    groups->addWidget(grbBuckOrRe = NewGroup(content, "grbBuckOrRe", LANG_KEY("Main.Buckup/Restore")));
    groups->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // The one group with a full frame; NewGroup makes the others flat.
    grbDeviceManager->setFlat(false);
    grbDeviceManager->setMinimumHeight(60);
    grbBuckOrRe->setMinimumHeight(50);
    grbLogs->setFocusPolicy(Qt::NoFocus);
    grbLogs->setContextMenuPolicy(Qt::NoContextMenu);
    BuildBasic();
    BuildAlarm();
    BuildDeviceManager();
    BuildSystemAndLanguage();
    BuildRecord();
    BuildLogs();
    BuildBackup();
    // Has to come before AlignRowLabels. Until the scroll area takes the content over, it has no
    // parent, and findChild on the dialog would not find a single row label.
    scrollArea->setWidget(content);
    AlignRowLabels();
    row->addWidget(scrollArea, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(10);
    bottom->setContentsMargins(0, 6, 10, 6);
    bottom->addItem(HSpacer());
    btnApple = Named(new QPushButton(Tr(LANG_KEY("Main.Apple")), central), "btnApple");
    btnSave = Named(new QPushButton(Tr(LANG_KEY("Main.Save")), central), "btnSave");
    btnCancel = Named(new QPushButton(Tr(LANG_KEY("Main.Cancel")), central), "btnCancel");
    for (QPushButton* b : {btnApple, btnSave, btnCancel}) {
        b->setFixedSize(75, 23);
        bottom->addWidget(b);
    }
    outer->addLayout(bottom);
}

// The item order of both combos is part of the stored values' meaning, so new items cannot be
// slipped in between.
QWidget* CSystemConfig::BuildBasic()
{
    auto* column = new QVBoxLayout(grbBasic);
    auto* initRow = new QHBoxLayout;
    initRow->addWidget(NewLabel(grbBasic, "labInit", LANG_KEY("Main.Initial Page:")));
    cmbInit = NewCombo(grbBasic, "cmbInit");
    // The row is the value of init: 0 new page, 1 preview, 2 resume last page.
    for (const char* key : {LANG_KEY("Main.New page"), LANG_KEY("Main.Preview"), LANG_KEY("Main.Resume last page")})
        AddItem(cmbInit, Tr(key));
    initRow->addWidget(cmbInit);
    initRow->addItem(HSpacer());
    column->addLayout(initRow);
    column->addWidget(ckbAutoStart = NewCheck(grbBasic, "ckbAutoStart", LANG_KEY("Main.Start With the OS")));
    column->addWidget(ckbAutoLogin = NewCheck(grbBasic, "ckbAutoLogin", LANG_KEY("Main.Auto Login")));
    column->addWidget(ckbRecordePlan = NewCheck(grbBasic, "ckbRecordePlan", LANG_KEY("Main.Start time record")));
    column->addWidget(
        ckbRecoveryPreview = NewCheck(grbBasic, "ckbRecoveryPreview", LANG_KEY("Main.Restor the preview")));
    auto* replayRow = new QHBoxLayout;
    replayRow->addWidget(NewLabel(grbBasic, "labReplayTime", LANG_KEY("Main.Instantly replay time:")));
    cmbReplayTime = NewCombo(grbBasic, "cmbReplayTime");
    // Must keep the order and number of steps behind ReplayIndex and ReplayMinutes; row 3, for
    // example, stands for 15 minutes.
    for (const char* key : {LANG_KEY("Main.1Minutes"), LANG_KEY("Main.5Minutes"), LANG_KEY("Main.10Minutes"),
                            LANG_KEY("Main.15Minutes"), LANG_KEY("Main.30Minutes"), LANG_KEY("Main.60Minutes")})
        AddItem(cmbReplayTime, Tr(key));
    replayRow->addWidget(cmbReplayTime);
    replayRow->addItem(HSpacer());
    column->addLayout(replayRow);
    return grbBasic;
}

// One path field serves all alarm kinds: the combo chooses the slot of m_sounds it shows, and
// edits go straight back into that slot.
QWidget* CSystemConfig::BuildAlarm()
{
    auto* grid = new QGridLayout(grbAlarm);
    grid->addWidget(ckbAlarmSound = NewCheck(grbAlarm, "ckbAlarmSound", LANG_KEY("Main.Pop the alarm dialog")), 0, 0);
    grid->addWidget(ckbEmap = NewCheck(grbAlarm, "ckbEmap", LANG_KEY("Main.Pop EmapDialog")), 1, 0);
    grid->addWidget(ckbAcceptAll = NewCheck(grbAlarm, "ckbAcceptAll", LANG_KEY("Main.Accept undeplyed alarm")), 2, 0);
    grid->addWidget(ckbEventDialog = NewCheck(grbAlarm, "ckbEventDialog", LANG_KEY("Main.Show Floating Window")), 3, 0);
    auto* inner = new QGridLayout;
    inner->addWidget(NewLabel(grbAlarm, "labAlarmType", LANG_KEY("Main.Alarm Type:")), 0, 0);
    cmbAlarmType = NewCombo(grbAlarm, "cmbAlarmType");
    cmbAlarmType->setMinimumSize(100, 23);
    // The slot travels as item data, so the rows can be reordered in kAlarmKinds without changing
    // which sound is edited.
    for (const auto& kind : kAlarmKinds)
        AddItem(cmbAlarmType, Tr(kind.key), kind.slot);
    inner->addWidget(cmbAlarmType, 0, 1);
    inner->addItem(new QSpacerItem(408, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);
    inner->addWidget(NewLabel(grbAlarm, "labSoundPath", LANG_KEY("Main.Wav File Path:")), 1, 0);
    lineSoundPath = Named(new CFileLineEdit(grbAlarm), "lineSoundPath");
    lineSoundPath->setMinimumHeight(23);
    // Spans two columns, which leaves column 3 for the play button beside it.
    inner->addWidget(lineSoundPath, 1, 1, 1, 2);
    btnSound = Named(new QPushButton(grbAlarm), "btnSound");
    btnSound->setFixedSize(18, 18);
    btnSound->setToolTip(Tr(LANG_KEY("Main.Play the sound")));
    btnSound->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    btnSound->setIconSize(QSize(12, 12));
    // Padding would take room from the 12-pixel icon in this 18-pixel button.
    btnSound->setStyleSheet(QStringLiteral("padding: 0px;"));
    inner->addWidget(btnSound, 1, 3);
    grid->addLayout(inner, 4, 0);
    return grbAlarm;
}

// The three labels are kept as members because slo_ckbAutoFill_stateChanged enables and disables
// them together with their fields.
QWidget* CSystemConfig::BuildDeviceManager()
{
    auto* grid = new QGridLayout(grbDeviceManager);
    ckbAutoFill = NewCheck(grbDeviceManager, "ckbAutoFill", LANG_KEY("Main.Auto fill Port,Username and Password"));
    grid->addWidget(ckbAutoFill, 0, 0, 1, 2);
    const struct
    {
        QLabel** label;
        const char* labelName;
        const char* key;
        QLineEdit** edit;
        const char* editName;
    } rows[] = {
        {&labPort, "labPort", LANG_KEY("Main.Port:"), &linePort, "linePort"},
        {&labUserName, "labUserName", LANG_KEY("Main.Username:"), &lineUserName, "lineUserName"},
        {&labPassWord, "labPassWord", LANG_KEY("Main.Password:"), &linePassWord, "linePassWord"},
    };
    // Row 0 is taken by the check box.
    int r = 1;
    for (const auto& row : rows) {
        *row.label = NewLabel(grbDeviceManager, row.labelName, row.key);
        *row.edit = Named(new QLineEdit(grbDeviceManager), row.editName);
        (*row.edit)->setMaximumWidth(200);
        (*row.edit)->setMinimumHeight(23);
        grid->addWidget(*row.label, r, 0);
        grid->addWidget(*row.edit, r, 1);
        grid->addItem(new QSpacerItem(301, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), r, 2);
        ++r;
    }
    // Hides the text on the screen only; text() still gives the password as typed, which is what
    // CurrentValues collects.
    linePassWord->setEchoMode(QLineEdit::Password);
    return grbDeviceManager;
}

QWidget* CSystemConfig::BuildSystemAndLanguage()
{
    auto* column = new QVBoxLayout(grbSystemAndLanguage);
    auto* checkRow = new QHBoxLayout;
    checkRow->addWidget(
        ckbCheckTime = NewCheck(grbSystemAndLanguage, "ckbCheckTime", LANG_KEY("Main.Check Time Enable")));
    checkRow->addSpacing(80);
    checkRow->addWidget(labCheckTime = NewLabel(grbSystemAndLanguage, "labCheckTime", LANG_KEY("Main.Time To Check:")));
    cmbCheckTime = NewCombo(grbSystemAndLanguage, "cmbCheckTime");
    // The row is the value of checkDate: 0 every day, 1 Monday up to 7 Sunday. ShowValues accepts
    // 0 to 7, so the list has to stay at eight items.
    for (const char* key :
         {LANG_KEY("Main.Everyday"), LANG_KEY("Main.Monday"), LANG_KEY("Main.Tuesday"), LANG_KEY("Main.Wednesday"),
          LANG_KEY("Main.Thursday"), LANG_KEY("Main.Friday"), LANG_KEY("Main.SaturDay"), LANG_KEY("Main.SunDay")})
        AddItem(cmbCheckTime, Tr(key));
    checkRow->addWidget(cmbCheckTime);
    timeeditCheckTime = Named(new QTimeEdit(grbSystemAndLanguage), "timeeditCheckTime");
    // For display only. Five past seven shows as 7:05, while CurrentValues formats it on its own
    // as 07:05, the form the settings keep.
    timeeditCheckTime->setDisplayFormat(QStringLiteral("H:mm"));
    timeeditCheckTime->setMinimumHeight(23);
    checkRow->addWidget(timeeditCheckTime);
    checkRow->addItem(HSpacer());
    column->addLayout(checkRow);

    auto* buttonRow = new QHBoxLayout;
    btnCheckTime = Named(new QPushButton(Tr(LANG_KEY("Main.Check Time")), grbSystemAndLanguage), "btnCheckTime");
    btnCheckTime->setMinimumSize(75, 23);
    buttonRow->addWidget(btnCheckTime);
    buttonRow->addItem(HSpacer());
    column->addLayout(buttonRow);

    auto* languageRow = new QHBoxLayout;
    languageRow->addWidget(NewLabel(grbSystemAndLanguage, "labLanguage", LANG_KEY("Main.Language:")));
    cmbLanguage = NewCombo(grbSystemAndLanguage, "cmbLanguage");
    // The translated name is shown and the plain name kept as data, so selecting and saving a
    // language do not depend on the language the dialog is shown in.
    for (const CLanguageInfo& info : CInitLanguage::GetInstance()->Languages())
        AddItem(cmbLanguage, CInitLanguage::GetInstance()->Translate(info.strLanguage), info.strLanguage);
    languageRow->addWidget(cmbLanguage);
    languageRow->addWidget(NewLabel(grbSystemAndLanguage, "labhint", LANG_KEY("Main.Active after ReStart")));
    languageRow->addItem(HSpacer());
    column->addLayout(languageRow);

    // The skin is chosen here too; like the language it shows after a restart.
    auto* skinRow = new QHBoxLayout;
    skinRow->addWidget(NewLabel(grbSystemAndLanguage, "labSkin", LANG_KEY("Main.Skin:")));
    cmbSkin = NewCombo(grbSystemAndLanguage, "cmbSkin");
    // The data is the stored style number, 1 or 2, not the row, which starts at 0.
    AddItem(cmbSkin, Tr(LANG_KEY("Main.Dark")), 1);
    AddItem(cmbSkin, Tr(LANG_KEY("Main.Light")), 2);
    skinRow->addWidget(cmbSkin);
    skinRow->addWidget(NewLabel(grbSystemAndLanguage, "labSkinHint", LANG_KEY("Main.Active after ReStart")));
    skinRow->addItem(HSpacer());
    column->addLayout(skinRow);

    auto* maxRow = new QHBoxLayout;
    maxRow->addWidget(NewLabel(grbSystemAndLanguage, "labMaxtype", LANG_KEY("Main.Maximum Behaviour:")));
    rdbFullScreen = Named(new QRadioButton(Tr(LANG_KEY("Main.Full Sereen")), grbSystemAndLanguage), "rdbFullScreen");
    rdbMaxWindow = Named(new QRadioButton(Tr(LANG_KEY("Main.Mainum Window")), grbSystemAndLanguage), "rdbMaxWindow");
    maxRow->addWidget(rdbFullScreen);
    maxRow->addWidget(rdbMaxWindow);
    maxRow->addItem(HSpacer());
    column->addLayout(maxRow);
    // The explicit group is what CheckOnly works on when it sets one of the two buttons.
    m_maxGroup = new QButtonGroup(this);
    m_maxGroup->addButton(rdbFullScreen);
    m_maxGroup->addButton(rdbMaxWindow);
    return grbSystemAndLanguage;
}

// Grid rows: 0 to 3 the folders, 4 the picture type, 5 the record type, 6 to 8 the spin boxes, 9
// the cover box. Another folder row would move all that follows, as those row numbers are written
// out.
QWidget* CSystemConfig::BuildRecord()
{
    auto* grid = new QGridLayout(grbRecord);
    const struct
    {
        CFileLineEdit** edit;
        const char* editName;
        const char* labelName;
        const char* key;
    } paths[] = {
        {&linePicturePath, "linePicturePath", "labPicturePath", LANG_KEY("Main.Picture Path:")},
        {&lineHandleRdPath, "lineHandleRdPath", "labHandleRdPath", LANG_KEY("Main.Manual Recording Path:")},
        {&lineRemoteRdPath, "lineRemoteRdPath", "labRemoteRdPath", LANG_KEY("Main.Device Recording Path:")},
        {&lineBackupRdPath, "lineBackupRdPath", "labBackupRdPath", LANG_KEY("Main.Time/Alaem record Path:")},
    };
    int r = 0;
    for (const auto& p : paths) {
        grid->addWidget(NewLabel(grbRecord, p.labelName, p.key), r, 0);
        *p.edit = Named(new CFileLineEdit(grbRecord), p.editName);
        (*p.edit)->setMinimumHeight(23);
        grid->addWidget(*p.edit, r, 1, 1, 6);
        ++r;
    }
    grid->addWidget(NewLabel(grbRecord, "labPicType", LANG_KEY("Main.Snap Picture Type:")), 4, 0);
    rdbJPEG = Named(new QRadioButton(QStringLiteral("JPEG"), grbRecord), "rdbJPEG");
    rdbBMP = Named(new QRadioButton(QStringLiteral("BMP"), grbRecord), "rdbBMP");
    grid->addWidget(rdbJPEG, 4, 1, 1, 2);
    grid->addWidget(rdbBMP, 4, 4);
    grid->addItem(HSpacer(), 4, 6);
    grid->addWidget(NewLabel(grbRecord, "labRecordType", LANG_KEY("Main.Save Record Type:")), 5, 0);
    rdbH264 = Named(new QRadioButton(QStringLiteral("H26X"), grbRecord), "rdbH264");
    rdbH264->setToolTip(Tr(LANG_KEY("Main.Raw H26X stream")));
    rdbMP4 = Named(new QRadioButton(QStringLiteral("MP4"), grbRecord), "rdbMP4");
    rdbAVi = Named(new QRadioButton(QStringLiteral("AVI"), grbRecord), "rdbAVi");
    grid->addWidget(rdbH264, 5, 1);
    grid->addWidget(rdbMP4, 5, 4);
    grid->addWidget(rdbAVi, 5, 5);
    grid->addItem(HSpacer(), 5, 6);
    // The picture and record buttons share one parent, and radio buttons of one parent exclude
    // each other by default. Without the two groups, choosing MP4 would uncheck JPEG.
    m_pictureGroup = new QButtonGroup(this);
    m_pictureGroup->addButton(rdbJPEG);
    m_pictureGroup->addButton(rdbBMP);
    m_recordGroup = new QButtonGroup(this);
    m_recordGroup->addButton(rdbAVi);
    m_recordGroup->addButton(rdbMP4);
    m_recordGroup->addButton(rdbH264);
    // The upper ends come from CSettingsValues, so the boxes accept the same ranges that the
    // settings object keeps.
    const struct
    {
        QSpinBox** spin;
        const char* spinName;
        const char* labelName;
        const char* key;
        int maximum;
    } spins[] = {
        {&spbMinLimitSpace, "spbMinLimitSpace", "labMinLimitSpace", LANG_KEY("Main.Min Limit Space(GB):"),
         CSettingsValues::kMaxLimitSpace},
        {&spbHandlePackInterval, "spbHandlePackInterval", "labHandlePackInterval",
         LANG_KEY("Main.Handle Pack Interval(Minute):"), CSettingsValues::kMaxPackInterval},
        {&spbTimePackInterval, "spbTimePackInterval", "labTimePackInterval",
         LANG_KEY("Main.Time Pack Interval(Minute):"), CSettingsValues::kMaxPackInterval},
    };
    // Continues below the four folder rows and the two rows of radio buttons.
    r = 6;
    for (const auto& s : spins) {
        grid->addWidget(NewLabel(grbRecord, s.labelName, s.key), r, 0);
        *s.spin = NewSpin(grbRecord, s.spinName, s.maximum);
        grid->addWidget(*s.spin, r, 1, 1, 2);
        grid->addItem(HSpacer(), r, 3, 1, 4);
        ++r;
    }
    spbMinLimitSpace->setToolTip(Tr(LANG_KEY("Main.Local recording keeps at least this much free on the disk of "
                                             "the record folder (0 keeps 1 GB).")));
    grid->addWidget(ckbisCover = NewCheck(grbRecord, "ckbisCover", LANG_KEY("Main.Covers Video File")), 9, 0, 1, 3);
    ckbisCover->setToolTip(Tr(LANG_KEY(
        "Main.Shortly before the free space reaches the minimum, the oldest manual recordings are removed, one at a "
        "time, until it is kept; read-only files and files being recorded or played are never removed. The operation "
        "log names each removal.")));
    return grbRecord;
}

// Works in two passes, because the common width is known only after each label was measured:
// wished widths of 60, 140 and 95 all become 140. It runs once the groups are in the scroll area
// and their labels have their texts.
void CSystemConfig::AlignRowLabels()
{
    // The labels that open a row share one width, so every row's control starts at the same x
    // across the groups.
    static const char* const kRowLabels[] = {
        "labInit",
        "labReplayTime",
        "labAlarmType",
        "labSoundPath",
        "labPort",
        "labUserName",
        "labPassWord",
        "labLanguage",
        "labSkin",
        "labMaxtype",
        "labPicturePath",
        "labHandleRdPath",
        "labRemoteRdPath",
        "labBackupRdPath",
        "labPicType",
        "labRecordType",
        "labMinLimitSpace",
        "labHandlePackInterval",
        "labTimePackInterval",
        "labAlarmLogSV",
        "labSysLogSV",
    };
    QList<QLabel*> labels;
    int width = 0;
    for (const char* name : kRowLabels) {
        // A name without a label is passed over, so an outdated entry does no more than drop out
        // of the alignment.
        if (auto* label = findChild<QLabel*>(QLatin1String(name))) {
            labels << label;
            width = qMax(width, label->sizeHint().width());
        }
    }
    for (QLabel* label : labels)
        label->setFixedWidth(width);
}

QWidget* CSystemConfig::BuildLogs()
{
    // One keep time a row, each at its natural width under the other groups' fields.
    auto* grid = new QGridLayout(grbLogs);
    grid->addWidget(NewLabel(grbLogs, "labAlarmLogSV", LANG_KEY("Main.Alarm Logs Storage Time:")), 0, 0);
    grid->addWidget(spbAlarmLogSV = NewSpin(grbLogs, "spbAlarmLogSV", CSettingsValues::kMaxLogKeepTime), 0, 1);
    grid->addWidget(NewLabel(grbLogs, "labSysLogSV", LANG_KEY("Main.System Logs Storage Time:")), 1, 0);
    grid->addWidget(spbSysLogSV = NewSpin(grbLogs, "spbSysLogSV", CSettingsValues::kMaxLogKeepTime), 1, 1);
    // Spans both rows in the last column and takes the spare width, so the spin boxes are not
    // stretched.
    grid->addItem(HSpacer(), 0, 2, 2, 1);
    return grbLogs;
}

QWidget* CSystemConfig::BuildBackup()
{
    // The buttons start where the other groups' rows start.
    auto* row = new QHBoxLayout(grbBuckOrRe);
    btnBackup = Named(new QPushButton(Tr(LANG_KEY("Main.Backup")), grbBuckOrRe), "btnBackup");
    btnRestore = Named(new QPushButton(Tr(LANG_KEY("Main.Restore")), grbBuckOrRe), "btnRestore");
    for (QPushButton* b : {btnBackup, btnRestore}) {
        b->setMinimumSize(75, 23);
        row->addWidget(b);
    }
    row->addItem(HSpacer());
    return grbBuckOrRe;
}

// Shows a number and, while the dialog opens, notes when the box had to clamp it. A stored -5
// becomes 0 and adds the label with "-5 -> 0" to m_adjusted, which SaveChecked puts before the
// operator.
void CSystemConfig::SetSpin(QSpinBox* box, int value, const char* label, bool opening)
{
    box->setValue(value);
    if (opening && box->value() != value)
        m_adjusted << Tr(label) + QLatin1Char(' ') + QString::number(value) + QStringLiteral(" -> ")
                + QString::number(box->value());
}

// Selects a language by its plain name. An unknown name falls back to English, or to the first
// item without English, while the dialog opens; later, on a restore, it leaves the selection as it
// is.
void CSystemConfig::SelectLanguage(const QString& name, bool opening)
{
    const int index = cmbLanguage->findData(name);
    if (index >= 0) {
        cmbLanguage->setCurrentIndex(index);
    } else if (opening && cmbLanguage->count() > 0) {
        // The start shows English when Config.ini names no language it has.
        const int english = cmbLanguage->findData(QStringLiteral("English"));
        cmbLanguage->setCurrentIndex(english >= 0 ? english : 0);
        // With no stored name nothing of the operator's is replaced, so there is nothing to ask
        // about.
        if (!name.isEmpty())
            m_adjusted << Tr(LANG_KEY("Main.Language:")) + QLatin1Char(' ') + name + QStringLiteral(" -> ")
                    + cmbLanguage->currentData().toString();
    }
}

// Fills the controls from v. With opening true the values come from the settings object and may be
// out of range, so changes the controls force are noted in m_adjusted; a restore passes false and
// adds no notes. A new setting needs a line here and one in CurrentValues, or a save writes its
// default.
void CSystemConfig::ShowValues(const CSettingsValues& v, bool opening)
{
    // A number outside the list leaves the combo without a choice. CurrentValues then reads -1,
    // which is kNoChoice, and Problems can refuse the save.
    cmbInit->setCurrentIndex(v.init >= 0 && v.init < cmbInit->count() ? v.init : -1);
    ckbAutoStart->setChecked(v.autoPower);
    ckbAutoLogin->setChecked(v.autoLogin);
    ckbRecordePlan->setChecked(v.startRecordPlan);
    ckbRecoveryPreview->setChecked(v.recoverPreview);
    cmbReplayTime->setCurrentIndex(CSettingsValues::ReplayIndex(v.replayTime));
    // A stored 7 picks the step below it, 5 minutes, and is noted, since a save would write 5. A
    // stored 0 shows as the first step without a note.
    if (opening && CSettingsValues::ReplayMinutes(cmbReplayTime->currentIndex()) != v.replayTime && v.replayTime != 0)
        m_adjusted << Tr(LANG_KEY("Main.Instantly replay time:")) + QLatin1Char(' ') + QString::number(v.replayTime)
                + QStringLiteral(" -> ") + cmbReplayTime->currentText();

    ckbAlarmSound->setChecked(v.popDialog);
    ckbEmap->setChecked(v.popEmap);
    ckbAcceptAll->setChecked(v.acceptAll);
    ckbEventDialog->setChecked(v.eventDialog);
    // A restore skips slots without a key: a file cannot hold them, so the path already here
    // stays.
    for (int i = 0; i < CSettingsValues::kSoundCount; ++i)
        if (opening || CSettingsValues::SoundKey(i))
            m_sounds[i] = v.sounds[i];
    if (opening) {
        // The box shows the first kind's path; the wav chooser belongs to it.
        slot_currentIndexChanged(0);
        lineSoundPath->fileMode = 1;
    }

    ckbAutoFill->setChecked(v.autoFill);
    linePort->setText(v.port);
    lineUserName->setText(v.userName);
    linePassWord->setText(v.password);

    ckbCheckTime->setChecked(v.isCheck);
    // Called directly, since the first fill runs before Connect, and a box whose state does not
    // change sends no signal.
    slo_ckbCheckTime_stateChanged(0);
    cmbCheckTime->setCurrentIndex(v.checkDate >= 0 && v.checkDate <= 7 ? v.checkDate : -1);
    // A text that is no time leaves the box as it was. While opening, a stored "25:00" is noted as
    // "25:00 -> 00:00", because the untouched box stands at midnight.
    const QTime time = QTime::fromString(v.checkTime, QStringLiteral("hh:mm"));
    if (time.isValid())
        timeeditCheckTime->setTime(time);
    else if (opening && !v.checkTime.isEmpty())
        m_adjusted << Tr(LANG_KEY("Main.Time To Check:")) + QLatin1Char(' ') + v.checkTime + QStringLiteral(" -> ")
                + timeeditCheckTime->time().toString(QStringLiteral("hh:mm"));
    // Without a stored time no check runs, and the box shows a time nobody chose.
    m_checkTimeSet = !v.checkTime.isEmpty();
    // Remembers a check that was on but could not run for want of a time. Saving would give it one
    // and start it, so AdjustedFields mentions it.
    m_checkOnWithoutTime = opening && v.isCheck && v.checkTime.isEmpty();
    SelectLanguage(v.language, opening);
    // A style number the list does not hold shows as the first item, Dark.
    const int skin = cmbSkin->findData(v.style);
    cmbSkin->setCurrentIndex(skin >= 0 ? skin : 0);
    CheckOnly(m_maxGroup, v.maxtype ? rdbFullScreen : rdbMaxWindow);

    linePicturePath->setText(v.picturePath);
    lineHandleRdPath->setText(v.handleRecordPath);
    lineRemoteRdPath->setText(v.remoteRecordPath);
    lineBackupRdPath->setText(v.backupRecordPath);
    // An unknown number unchecks the whole group, and CurrentValues turns that into kNoChoice
    // instead of choosing a format for the operator.
    CheckOnly(m_pictureGroup, v.picture == 0 ? rdbJPEG : v.picture == 1 ? rdbBMP : nullptr);
    // The stored numbers follow neither the order of the buttons on the form nor that of the
    // group: 1 is AVI and 2 is MP4. CurrentValues holds the reverse mapping, and the two have to
    // be changed together.
    CheckOnly(m_recordGroup, v.record == 0 ? rdbH264 : v.record == 1 ? rdbAVi : v.record == 2 ? rdbMP4 : nullptr);
    SetSpin(spbMinLimitSpace, v.miniLimitSpace, LANG_KEY("Main.Min Limit Space(GB):"), opening);
    SetSpin(spbHandlePackInterval, v.handlePackInterval, LANG_KEY("Main.Handle Pack Interval(Minute):"), opening);
    SetSpin(spbTimePackInterval, v.timePackInterval, LANG_KEY("Main.Time Pack Interval(Minute):"), opening);
    ckbisCover->setChecked(v.isCover);
    // A keep time that was never set (keep for ever) shows as 0, which means the same.
    SetSpin(spbAlarmLogSV, qMax(v.alarmLogSaveTime, 0), LANG_KEY("Main.Alarm Logs Storage Time:"), opening);
    SetSpin(spbSysLogSV, qMax(v.systemLogSaveTime, 0), LANG_KEY("Main.System Logs Storage Time:"), opening);
}

// Runs once, after the first fill.
void CSystemConfig::Connect()
{
    connect(cmbAlarmType, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CSystemConfig::slot_currentIndexChanged);
    connect(lineSoundPath, &QLineEdit::textChanged, this, &CSystemConfig::slot_textChange);
    connect(btnSound, &QPushButton::clicked, this, &CSystemConfig::slot_btnSoundclick);
    connect(btnBackup, &QPushButton::clicked, this, &CSystemConfig::slot_btnBackupClick);
    connect(btnRestore, &QPushButton::clicked, this, &CSystemConfig::slot_btnRestoreClick);
    // Created before the connection below, because slo_valueChang asks for its state. It drives
    // the scroll bar's value property, so each step of the animation arrives there as a
    // valueChanged.
    m_pAnimation = new QPropertyAnimation(scrollArea->verticalScrollBar(), "value", this);
    connect(scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this, &CSystemConfig::slo_valueChang);
    connect(ckbAutoFill, &QCheckBox::stateChanged, this, &CSystemConfig::slo_ckbAutoFill_stateChanged);
    connect(ckbCheckTime, &QCheckBox::stateChanged, this, &CSystemConfig::slo_ckbCheckTime_stateChanged);
    // A change in the box counts as a time the operator chose; from then on CurrentValues hands it
    // on even while the check is off.
    connect(timeeditCheckTime, &QTimeEdit::timeChanged, this, [this] { m_checkTimeSet = true; });
    // One slot serves all seven buttons and tells them apart by sender().
    for (QPushButton* b : {btnBasic, btnAlarm, btnDeviceManager, btnSystemAndLanguage, btnRecord, btnLogs, btnBuckOrRe})
        connect(b, &QPushButton::clicked, this, &CSystemConfig::btnclick);
    connect(btnApple, &QPushButton::clicked, this, &CSystemConfig::btnApple_click);
    connect(btnSave, &QPushButton::clicked, this, &CSystemConfig::btnSave_click);
    connect(btnCancel, &QPushButton::clicked, this, &CSystemConfig::btnCancel_click);
}

// Collects the controls into a new value set, disabled fields included, so switching off a box
// does not lose what stands beside it. No checks happen here: a missing choice comes out as
// kNoChoice and is left to Problems.
CSettingsValues CSystemConfig::CurrentValues() const
{
    CSettingsValues v;
    v.init = cmbInit->currentIndex();
    v.autoPower = ckbAutoStart->isChecked();
    v.autoLogin = ckbAutoLogin->isChecked();
    v.startRecordPlan = ckbRecordePlan->isChecked();
    v.recoverPreview = ckbRecoveryPreview->isChecked();
    v.replayTime = CSettingsValues::ReplayMinutes(cmbReplayTime->currentIndex());
    v.popDialog = ckbAlarmSound->isChecked();
    v.popEmap = ckbEmap->isChecked();
    v.acceptAll = ckbAcceptAll->isChecked();
    v.eventDialog = ckbEventDialog->isChecked();
    // Taken from m_sounds and not from the path field, which shows just one slot at a time.
    for (int i = 0; i < CSettingsValues::kSoundCount; ++i)
        v.sounds[i] = m_sounds[i];
    v.autoFill = ckbAutoFill->isChecked();
    v.port = linePort->text();
    v.userName = lineUserName->text();
    v.password = linePassWord->text();
    v.isCheck = ckbCheckTime->isChecked();
    v.checkDate = cmbCheckTime->currentIndex();
    // The box shows a time even when none was set. That time is passed on only if it was set or
    // the check is on; otherwise the result stays empty, so that saving something else does not
    // store a time nobody chose.
    v.checkTime = m_checkTimeSet || v.isCheck ? timeeditCheckTime->time().toString(QStringLiteral("hh:mm")) : QString();
    v.language = cmbLanguage->currentData().toString();
    v.style = cmbSkin->currentData().toInt();
    v.maxtype = rdbFullScreen->isChecked();
    v.picturePath = linePicturePath->text();
    v.handleRecordPath = lineHandleRdPath->text();
    v.remoteRecordPath = lineRemoteRdPath->text();
    v.backupRecordPath = lineBackupRdPath->text();
    v.picture = rdbJPEG->isChecked() ? 0 : rdbBMP->isChecked() ? 1 : CSettingsValues::kNoChoice;
    v.record = rdbH264->isChecked() ? 0
        : rdbAVi->isChecked()       ? 1
        : rdbMP4->isChecked()       ? 2
                                    : CSettingsValues::kNoChoice;
    v.miniLimitSpace = spbMinLimitSpace->value();
    v.handlePackInterval = spbHandlePackInterval->value();
    v.timePackInterval = spbTimePackInterval->value();
    v.isCover = ckbisCover->isChecked();
    v.alarmLogSaveTime = spbAlarmLogSV->value();
    v.systemLogSaveTime = spbSysLogSV->value();
    return v;
}

// What a save would silently change, one line each. Works on a copy of m_adjusted, so that a save
// the operator refuses can ask the same again next time.
QStringList CSystemConfig::AdjustedFields() const
{
    QStringList fields = m_adjusted;
    // A check left on without a time runs from this save on, at the time shown.
    if (m_checkOnWithoutTime && !m_checkTimeSet && ckbCheckTime->isChecked())
        fields << Tr(LANG_KEY("Main.Time To Check:")) + QLatin1Char(' ') + Tr(LANG_KEY("Main.(not set)"))
                + QStringLiteral(" -> ") + timeeditCheckTime->time().toString(QStringLiteral("hh:mm"));
    return fields;
}

// Runs look off the window's thread and afterwards hands answer the problems found by folder. True
// means the look was started, not that it is done. False means another look is still out, and then
// neither function runs. If the dialog was closed before the look ends, answer is dropped, so
// nothing that must happen may depend on it. The %1 of waitKey becomes the folder waited for.
bool CSystemConfig::LookAtFolders(const QString& first, FolderLook look, const char* waitKey, FolderAnswer answer)
{
    if (m_folderLookOut)
        return false;
    m_folderLookOut = true;
    // Shared, not a local: the look, its answer and the timer each hold it, and this function
    // returns long before they are finished.
    auto state = std::make_shared<FolderLookState>();
    state->at = first;
    // Read and written in the answer and the timer slot alone, both of which work on the dialog in
    // the window's thread, so it needs no lock.
    auto answered = std::make_shared<bool>(false);
    // A lane of the dialog's own: the look goes through several folders, and one that does not
    // answer must not hold the looks of the others (the record click's).
    m_diskLook->Run(
        first + QStringLiteral(" (Settings)"),
        [env = m_env, state, look = std::move(look)] {
            // For work that does not go through the check function: it names the folder about to
            // be touched, so that the notice can show it.
            const LookAt at = [&state](const QString& path) {
                std::lock_guard<std::mutex> lock(state->mutex);
                if (!path.isEmpty())
                    state->at = path;
            };
            look(
                [&env, &state](const QString& path) {
                    {
                        // The lock ends with this block, before the folder is touched.
                        // FolderProblem can hang on a share, and the timer slot needs the same
                        // mutex on the window's thread; holding it across the call would freeze
                        // the dialog.
                        std::lock_guard<std::mutex> lock(state->mutex);
                        if (const auto it = state->problems.constFind(path); it != state->problems.cend())
                            return *it;
                        if (!path.isEmpty())
                            state->at = path;
                    }
                    const QString why = env.FolderProblem(path);
                    // Taken again just to store the answer; a repeated question about this path is
                    // then met from the hash above.
                    std::lock_guard<std::mutex> lock(state->mutex);
                    state->problems.insert(path, why);
                    return why;
                },
                at);
            // The results travel in the shared state, so the returned value carries nothing.
            return QVariant();
        },
        [this, state, answered, answer = std::move(answer)](const QVariant&) {
            *answered = true;
            // Cleared before answer runs, because answers start looks of their own: a save's
            // answer goes on to the look at the record disks, which would be refused otherwise.
            m_folderLookOut = false;
            if (!isVisible())
                return; // closed meanwhile
            // Copied out under the lock, so that answer, which may open message boxes and wait for
            // the operator, runs without holding it.
            QHash<QString, QString> problems;
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                problems = state->problems;
            }
            answer(problems);
        });
    // A folder that stops answering (a share gone from the network) holds the look, never the
    // dialog: the operator hears which folder it waits on.
    QTimer::singleShot(m_env.folderNoticeMs, this, [this, state, answered, waitKey] {
        // The timer fires once, so a look gives at most one notice however long it takes, and none
        // if it was quicker than folderNoticeMs.
        if (*answered || !isVisible())
            return;
        QString at;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            at = state->at;
        }
        m_env.Notice(this, Tr(waitKey).arg(QDir::toNativeSeparators(at)));
    });
    return true;
}

// Takes the values as they are now, has their folders looked at, and passes both on to
// SaveChecked. What the operator edits while the look is out does not enter this save. False means
// another look was out; done is then not called.
bool CSystemConfig::SaveSystemConfig(std::function<void(SaveResult result)> done)
{
    const CSettingsValues values = CurrentValues();
    const QStringList folders = values.Folders();
    // The first folder that is not empty gives the look its name and is the one a notice shows
    // until the look reaches another.
    const auto first = std::find_if(folders.cbegin(), folders.cend(), [](const QString& f) { return !f.isEmpty(); });
    return LookAtFolders(
        first == folders.cend() ? QString() : *first,
        [folders](const CSettingsValues::FolderCheck& check, const LookAt&) {
            // The results of check need no handling here: each is stored by path, and Problems
            // reads them later through Answered.
            for (const QString& folder : folders)
                check(folder);
        },
        LANG_KEY("Main.The folder %1 does not answer yet; the settings are saved once it does."),
        [this, values, done = std::move(done)](const QHash<QString, QString>& problems) {
            SaveChecked(values, problems, done);
        });
}

// The save itself, in an order that matters: check, ask, set the start entry, write Config.ini,
// and only then change the dialog's state and the settings object. Until the file is written a
// failure leaves both as they were. The values come by copy because the start flag and empty
// folders may still be changed. The folder answers must cover the folders of these values.
void CSystemConfig::SaveChecked(CSettingsValues values, const QHash<QString, QString>& folderProblems, SaveDone done)
{
    // For the early ways out. The last one moves done into the callback of OfferRecordDisks, so
    // finish is of no use after that.
    const auto finish = [&done](SaveResult result) {
        if (done)
            done(result);
    };
    const QStringList problems = values.Problems(Answered(folderProblems));
    if (!problems.isEmpty()) {
        m_env.Inform(Tr(LANG_KEY("Main.The settings were not saved:")) + QLatin1Char('\n')
                     + problems.join(QLatin1Char('\n')));
        return finish(SaveResult::NotSaved);
    }
    // Stored values the controls could not show are not replaced without a word.
    const QStringList adjusted = AdjustedFields();
    // A refusal leaves m_adjusted in place, and the next attempt asks again.
    if (!adjusted.isEmpty()
        && !m_env.Ask(
            Tr(LANG_KEY("Main.These stored values could not be shown as they were and will be saved as shown:"))
            + QLatin1Char('\n') + adjusted.join(QLatin1Char('\n'))))
        return finish(SaveResult::NotSaved);
    // The start entry first, so that Config.ini says whether the program really starts with the
    // desktop session.
    const bool oldAutoPower = m_ctx->bAutoPower;
    QString autoStartError;
    const bool autoStartSet = CAutoStart::Set(values.autoPower, m_env.ProgramPath(), &autoStartError);
    // The failure does not stop the save: the flag takes the state the system really has, and the
    // operator is told after the file is written.
    if (!autoStartSet)
        values.autoPower = CAutoStart::IsSet();
    QString error;
    const QString folder = m_ctx->strDataFolder;
    values.UseDefaultFolders(folder);
    // Without a data folder the path stays empty; joining blindly would give "/Config.ini", a file
    // at the root of the disk.
    if (!values.WriteConfig(folder.isEmpty() ? QString() : folder + QStringLiteral("/Config.ini"), &error)) {
        // Nothing was saved: the entry goes back to what Config.ini still says.
        if (autoStartSet && values.autoPower != oldAutoPower)
            CAutoStart::Set(oldAutoPower, m_env.ProgramPath());
        m_env.Inform(Tr(LANG_KEY("Main.The settings were not saved:")) + QLatin1Char('\n') + error);
        return finish(SaveResult::NotSaved);
    }
    // The file now holds what the controls show, so a second save from the open dialog has nothing
    // left to ask about.
    m_adjusted.clear();
    m_checkTimeSet = !values.checkTime.isEmpty();
    m_checkOnWithoutTime = false;
    // Worked out before ApplyTo, which overwrites the language compared here. As m_savedStyle
    // moves along too, saving twice after one change offers the restart once.
    const bool restart = values.language != m_ctx->Text(&CAppContext::strLanguage) || values.style != m_savedStyle;
    m_savedStyle = values.style;
    values.ApplyTo(*m_ctx);
    if (!autoStartSet) {
        // One message says what was saved and what was not; the box shows what is true.
        ckbAutoStart->setChecked(values.autoPower);
        m_env.Inform(Tr(LANG_KEY("Main.The settings were saved, but the start with the system could not be changed:"))
                     + QLatin1Char('\n') + autoStartError + QLatin1Char('\n')
                     + (values.autoPower ? Tr(LANG_KEY("Main.The program still starts with the system."))
                                         : Tr(LANG_KEY("Main.The program does not start with the system."))));
    }
    m_env.ShowFloatAlarm();
    // The restart comes last: a restart first would drop the record disks' questions.
    const SaveResult result = autoStartSet ? SaveResult::Saved : SaveResult::SavedInPart;
    // The rest of the save hangs on this callback: the restart question and done come after the
    // disk questions, or at once when there are none. If the dialog is closed in between, they are
    // not run.
    OfferRecordDisks(values, [this, restart, result, done = std::move(done)] {
        if (restart)
            m_env.AskRestart();
        if (done)
            done(result);
    });
}

// Finds record folders whose disk is away and leads on to the questions about them. The device
// recording folder is not among them. The function then is called in the end whether there was
// something to ask or not, unless the dialog is closed first.
void CSystemConfig::OfferRecordDisks(const CSettingsValues& values, std::function<void()> then)
{
    // A save, even unchanged, is where the operator says a new disk in the old one's place is the
    // record disk now: nothing is ever recorded onto it unasked. The folders are looked at off the
    // window's thread; the questions come when the look answers.
    QStringList folders;
    // Cleaned before comparing, so "D:/rec/" and "D:/rec" count as one folder and bring one
    // question. Empty paths are left out.
    for (const QString& folder : {values.handleRecordPath, values.picturePath, values.backupRecordPath})
        if (const QString clean = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
            !clean.isEmpty() && !folders.contains(clean))
            folders << clean;
    if (folders.isEmpty())
        return then();
    // The save waits for the answer (Save keeps the dialog open): a question whose dialog went
    // would never be asked, and neither program would record onto the disk now there.
    auto away = std::make_shared<QStringList>();
    // The list in away is filled by the look and read after it ended, so the two do not meet and
    // no lock is needed.
    const bool looking = LookAtFolders(
        folders.constFirst(),
        [env = m_env, folders, away](const CSettingsValues::FolderCheck&, const LookAt& at) {
            for (const QString& folder : folders) {
                // RecordDiskAway does not go through the check function, so the folder is named by
                // hand for the notice.
                at(folder);
                if (env.RecordDiskAway(folder))
                    *away << folder;
            }
        },
        LANG_KEY("Main.The settings were saved. The record folder %1 does not answer yet; whether the disk there is "
                 "its record disk is asked once it does."),
        [this, away, then](const QHash<QString, QString>&) { AskRecordDisks(*away, then); });
    // With another look out no question can be asked; going on still lets the save report its
    // result.
    if (!looking)
        then();
}

// Asks folder by folder on the window's thread, then takes the accepted disks over in a second
// look, since that touches the folders again. Refused folders are left as they are.
void CSystemConfig::AskRecordDisks(const QStringList& away, std::function<void()> then)
{
    QStringList taken;
    for (const QString& folder : away)
        if (m_env.Ask(Tr(LANG_KEY("Main.The disk that held the recordings of %1 is not there. Record onto the disk "
                                  "now at %1? The recordings of the other disk stay in the index and are found "
                                  "again when it is back."))
                          .arg(QDir::toNativeSeparators(folder))))
            taken << folder;
    if (taken.isEmpty())
        return then();
    auto errors = std::make_shared<QStringList>();
    const bool looking = LookAtFolders(
        taken.constFirst(),
        [env = m_env, taken, errors](const CSettingsValues::FolderCheck&, const LookAt& at) {
            for (const QString& folder : taken) {
                at(folder);
                QString error;
                // Failures are collected and shown in the answer, as message boxes belong to the
                // window's thread. One failing folder does not keep the next from being tried.
                if (!env.TakeRecordDisk(folder, &error))
                    *errors << error;
            }
        },
        LANG_KEY("Main.The record folder %1 does not answer yet; the disk there becomes its record disk once it "
                 "does."),
        [this, errors, then](const QHash<QString, QString>&) {
            for (const QString& error : *errors)
                if (!error.isEmpty())
                    m_env.Inform(error);
            then();
        });
    if (!looking)
        then();
}

// Gives each of the seven buttons its style anew, which also takes the mark off the one that had
// it. The index follows the navigation order, from 0 for the basic settings to 6 for backup and
// restore.
void CSystemConfig::HighlightNavButton(int index)
{
    const QString folder = m_ctx->strResourceFolder;
    // Lighter grey text for the dark style, darker grey for the other.
    const QString colour = m_ctx->nStyle == 1 ? QStringLiteral("b1b1b1") : QStringLiteral("787878");
    const QString plain = QStringLiteral("QPushButton{border-image: url(") + folder
        + QStringLiteral("/TabImages/itemuncheck.png);color:#") + colour
        + QStringLiteral(";}QPushButton:hover{border-image: url(") + folder
        + QStringLiteral("/TabImages/itemcheck.png);color:#FFFFFF;}");
    const QString marked = QStringLiteral("QPushButton{border-image: url(") + folder
        + QStringLiteral("/TabImages/itemcheck.png);color:#ffffff;}");
    QPushButton* const buttons[] = {btnBasic,  btnAlarm, btnDeviceManager, btnSystemAndLanguage,
                                    btnRecord, btnLogs,  btnBuckOrRe};
    for (int i = 0; i < 7; ++i)
        buttons[i]->setStyleSheet(i == index ? marked : plain);
}

// Covers the groups that have another one below them. The last group's height is not needed to
// find where any group starts, so index 6, like other values outside 0 to 5, gives 0.
int CSystemConfig::GroupHeight(int index) const
{
    const QGroupBox* groups[] = {grbBasic, grbAlarm, grbDeviceManager, grbSystemAndLanguage, grbRecord, grbLogs};
    return index >= 0 && index < 6 ? groups[index]->height() : 0;
}

void CSystemConfig::ScrollToGroup(int target)
{
    // A click during a running scroll ends it first; the new one then starts from wherever the bar
    // stands, without a jump back.
    m_pAnimation->stop();
    m_pAnimation->setDuration(300);
    m_pAnimation->setStartValue(scrollArea->verticalScrollBar()->value());
    // May lie beyond the end of the bar, which then stops at its maximum.
    m_pAnimation->setEndValue(target);
    m_pAnimation->start();
}

// Scrolls to the group of the button clicked. Its position is the sum of the heights above it:
// with groups 300 and 200 high, the third starts at 500.
void CSystemConfig::btnclick()
{
    const QObject* buttons[] = {btnBasic, btnAlarm, btnDeviceManager, btnSystemAndLanguage, btnRecord, btnLogs};
    // Backup and restore is the seventh button and not in the list, so it is what remains when
    // none matches.
    int index = 6;
    for (int i = 0; i < 6; ++i)
        if (sender() == buttons[i])
            index = i;
    int target = 0;
    for (int i = 0; i < index; ++i)
        target += GroupHeight(i);
    ScrollToGroup(target);
    HighlightNavButton(index);
}

void CSystemConfig::slo_valueChang(int value)
{
    // A scroll started by a button keeps that button marked: where the scroll bar's end stops it
    // short of its group, the position would name the group above.
    if (value < 0 || m_pAnimation->state() == QAbstractAnimation::Running)
        return;
    // Each group covers its start but not its end: with heights 300 and 200, a value of 299 marks
    // the first group and 300 the second.
    int start = 0;
    for (int k = 0; k < 6; ++k) {
        const int end = start + GroupHeight(k);
        if (value >= start && value < end) {
            HighlightNavButton(k);
            return;
        }
        start = end;
    }
    // Past the sixth group only backup and restore is left.
    HighlightNavButton(6);
}

// The argument is not used; the state is read from the box, so ShowValues can call this with any
// number.
void CSystemConfig::slo_ckbCheckTime_stateChanged(int)
{
    const bool on = ckbCheckTime->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{labCheckTime, cmbCheckTime, timeeditCheckTime})
        w->setEnabled(on);
}

// Disabling leaves the texts in place, and CurrentValues still reads them, so port, user name and
// password survive switching the box off.
void CSystemConfig::slo_ckbAutoFill_stateChanged(int)
{
    const bool on = ckbAutoFill->isChecked();
    for (QWidget* w :
         std::initializer_list<QWidget*>{labPort, linePort, labUserName, lineUserName, labPassWord, linePassWord})
        w->setEnabled(on);
}

// Shows the path of the chosen alarm kind. The argument is ignored, which lets ShowValues call it
// for the first fill. Once connected, setting the text also runs slot_textChange, which writes the
// same path back into the same slot.
void CSystemConfig::slot_currentIndexChanged(int)
{
    const int slot = cmbAlarmType->currentData().toInt();
    if (slot >= 0 && slot < CSettingsValues::kSoundCount)
        lineSoundPath->setText(m_sounds[slot]);
}

// Stores each edit at once in the slot of the chosen kind, so changing the kind loses nothing
// typed before.
void CSystemConfig::slot_textChange(const QString& text)
{
    const int slot = cmbAlarmType->currentData().toInt();
    if (slot >= 0 && slot < CSettingsValues::kSoundCount)
        m_sounds[slot] = text;
}

// Plays the path shown, saved or not, so a sound can be tried first.
void CSystemConfig::slot_btnSoundclick()
{
    if (!lineSoundPath->text().isEmpty())
        m_env.PlaySound(lineSoundPath->text());
}

void CSystemConfig::btnApple_click()
{
    // The success notice is for a whole save; a refused one, or one whose start entry failed, was
    // reported by SaveChecked. A click while a look is out has no effect.
    SaveSystemConfig([this](SaveResult saved) {
        if (saved == SaveResult::Saved)
            m_env.Notice(this, Tr(LANG_KEY("Main.System config is saved successfully.")));
    });
}

void CSystemConfig::btnSave_click()
{
    // The dialog closes once the save answered whole, its record disks' questions included.
    SaveSystemConfig([this](SaveResult saved) {
        // Stays open, so that the operator can correct the values.
        if (saved == SaveResult::NotSaved)
            return;
        // Given without the dialog as parent, since that closes right after. A save in part has
        // shown its own message but closes the dialog too.
        if (saved == SaveResult::Saved)
            m_env.Notice(nullptr, Tr(LANG_KEY("Main.System config is saved successfully.")));
        close();
    });
}

void CSystemConfig::btnCancel_click()
{
    // Unsaved edits are dropped, while what Apply saved stays. A save still waiting for its
    // folders is given up as well: LookAtFolders skips the answer of a dialog no longer visible.
    close();
}

void CSystemConfig::slot_btnBackupClick()
{
    // Tested before the chooser opens, because the look that follows would be refused and the
    // chosen name lost.
    if (m_folderLookOut)
        return;
    const QString chosen = m_env.ChooseBackupFile(this);
    if (chosen.isEmpty()) {
        m_env.Notice(this, Tr(LANG_KEY("Main.System config is buckup failed.")));
        return;
    }
    // The folder and the file are looked at off the window's thread: either may be on a share.
    const QString path = CSettingsValues::BackupFileName(chosen);
    const QString folder = QFileInfo(path).absolutePath();
    // The chooser asked about the name typed, not about the one with ".ini" added.
    auto there = std::make_shared<bool>(false);
    LookAtFolders(
        folder,
        [path, folder, there, added = path != chosen](const CSettingsValues::FolderCheck& check, const LookAt&) {
            // Asked only for a usable folder and a changed name: "site" becomes "site.ini", which
            // the chooser knew nothing of, while a typed "site.ini" was its own matter.
            if (check(folder).isEmpty() && added)
                *there = QFileInfo::exists(path);
        },
        LANG_KEY("Main.The folder %1 does not answer yet; the settings are backed up once it does."),
        [this, path, folder, there](const QHash<QString, QString>& problems) {
            if (const QString why = problems.value(folder); !why.isEmpty()) {
                m_env.Inform(Tr(LANG_KEY("Main.System config is buckup failed.")) + QLatin1Char('\n')
                             + QDir::toNativeSeparators(folder) + QStringLiteral(": ") + why);
                return;
            }
            if (*there && !m_env.Ask(Tr(LANG_KEY("Main.Replace the existing file?")) + QLatin1Char('\n') + path))
                return;
            // Starts a second look for the writing, which can happen because the first is already
            // marked as over.
            WriteBackupFile(path, folder);
        });
}

// Writes the values the controls show at this moment, unsaved edits included, into the backup
// file. The folder serves as the name shown while the write waits.
void CSystemConfig::WriteBackupFile(const QString& path, const QString& folder)
{
    const CSettingsValues values = CurrentValues();
    // The device password leaves the program only when the operator says so (and enciphered).
    const bool withPassword = !values.password.isEmpty()
        && m_env.Ask(Tr(LANG_KEY("Main.Put the default device password into the backup file?")));
    // Filled by the write off the window's thread and read in the answer after it; done stays
    // false unless WriteBackup reports success.
    struct Written
    {
        bool done = false;
        QString error;
    };
    auto written = std::make_shared<Written>();
    LookAtFolders(
        folder,
        [values, path, withPassword, written](const CSettingsValues::FolderCheck&, const LookAt&) {
            written->done = values.WriteBackup(path, withPassword, &written->error);
        },
        LANG_KEY("Main.The folder %1 does not answer yet; the settings are backed up once it does."),
        [this, written](const QHash<QString, QString>&) {
            if (!written->done) {
                m_env.Inform(Tr(LANG_KEY("Main.System config is buckup failed.")) + QLatin1Char('\n') + written->error);
                return;
            }
            m_env.Notice(this, Tr(LANG_KEY("Main.System config is buckup successfully.")));
        });
}

// Reads a backup over the shown values, shows the result, and saves it if the operator agrees. It
// stops at the first step that fails, and before ShowValues the controls are untouched.
void CSystemConfig::slot_btnRestoreClick()
{
    if (m_folderLookOut)
        return;
    const QString path = m_env.ChooseRestoreFile(this);
    if (path.isEmpty()) {
        m_env.Notice(this, Tr(LANG_KEY("Main.System config is restore failed.")));
        return;
    }
    // The file and the folders it names are read off the window's thread: either may be on a share.
    auto read = std::make_shared<RestoreRead>();
    // Read here, since controls may be used only on the window's thread; the look then works on
    // this copy.
    read->values = CurrentValues();
    LookAtFolders(
        QFileInfo(path).path(),
        [path, read](const CSettingsValues::FolderCheck& check, const LookAt&) {
            // The whole file is checked first: one bad key refuses it, and the controls stay as they were.
            read->read = read->values.ReadBackup(path, &read->problems, &read->missing, check);
            // Folders the file did not name come from the controls and still need an answer for
            // Problems. Those checked while reading are answered from the look's cache.
            if (read->read)
                for (const QString& folder : read->values.Folders())
                    check(folder);
        },
        LANG_KEY("Main.The folder %1 does not answer yet; the restored settings are shown once it does."),
        [this, path, read](const QHash<QString, QString>& folderProblems) {
            if (!read->read) {
                m_env.Inform(Tr(LANG_KEY("Main.The settings were not restored:")) + QLatin1Char('\n') + path
                             + QLatin1Char('\n') + read->problems.join(QLatin1Char('\n')));
                return;
            }
            const CSettingsValues& restored = read->values;
            ShowValues(restored, false);
            // The notes told of values found at opening; these have now been replaced by the ones
            // from the file.
            m_adjusted.clear();
            // The values kept from the controls are checked as a save checks them.
            const CSettingsValues values = CurrentValues();
            const QStringList problems = values.Problems(Answered(folderProblems));
            if (!problems.isEmpty()) {
                // The restored values stay in the controls, so the operator can correct the fault
                // and save by hand.
                m_env.Inform(Tr(LANG_KEY("Main.The restored settings are shown but were not saved:"))
                             + QLatin1Char('\n') + problems.join(QLatin1Char('\n')));
                return;
            }
            QString question = Tr(LANG_KEY("Main.Save the restored settings? Their folders are:")) + QLatin1Char('\n')
                + Tr(LANG_KEY("Main.Picture Path:")) + QLatin1Char(' ') + restored.picturePath + QLatin1Char('\n')
                + Tr(LANG_KEY("Main.Manual Recording Path:")) + QLatin1Char(' ') + restored.handleRecordPath
                + QLatin1Char('\n') + Tr(LANG_KEY("Main.Device Recording Path:")) + QLatin1Char(' ')
                + restored.remoteRecordPath + QLatin1Char('\n') + Tr(LANG_KEY("Main.Time/Alaem record Path:"))
                + QLatin1Char(' ') + restored.backupRecordPath;
            if (!read->missing.isEmpty())
                question += QLatin1Char('\n') + Tr(LANG_KEY("Main.Not in the file; these keep their current values:"))
                    + QLatin1Char('\n') + read->missing.join(QStringLiteral(", "));
            // A no leaves the restored values shown but unsaved; Cancel still drops them.
            if (!m_env.Ask(question))
                return;
            // Goes straight to SaveChecked, not through SaveSystemConfig: the folders were just
            // looked at, and their answers are used again.
            SaveChecked(values, folderProblems, [this](SaveResult saved) {
                if (saved == SaveResult::NotSaved)
                    return;
                if (saved == SaveResult::Saved)
                    m_env.Notice(nullptr, Tr(LANG_KEY("Main.System config is restore successfully.")));
                close();
            });
        });
}
