/*
 * Builds the two-view record plan page and keeps its run button, its text and the saved settings
 * in step. Events from the button, from either view and from the backup program end in
 * slot_ChangeBackUpBtn, which gathers the facts afresh and redraws button and text. Both save
 * buttons and ConfirmLeave go through WriteUnsaved, which writes the two documents as one group,
 * and after a success through AfterSave, which deals with the restart. Three members carry what
 * the program's state alone can't tell: a refused start, a save the running program has not read,
 * and the state seen last.
 */
#include "pages/recordplan/recordplanwidget.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "core/startup.h"
#include "data/documentgroupsave.h"
#include "data/organizationdata.h"
#include "pages/recordplan/channelwidget.h"
#include "pages/recordplan/recordplanrunstate.h"
#include "pages/recordplan/recordtimewidget.h"
#include "widgets/iconbutton.h"
#include "widgets/information.h"
#include "widgets/logindevicetree.h"

#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

} // namespace

CRecordPlanWidget::CRecordPlanWidget(const CRecordPlanEnv& env, QWidget* parent) : QWidget(parent), m_env(env)
{
    setObjectName(QStringLiteral("CRecordPlanWidget"));
    CAppContext* ctx = CAppContext::GetInstance();
    setStyleSheet(LoadStyleSheet(ctx->strQssFolder, ctx->strResourceFolder, QStringLiteral("RecordPlansheet.qss")));
    resize(783, 544);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* tabs = new QWidget(this);
    tabs->setObjectName(QStringLiteral("TabWidget"));
    tabs->setMinimumWidth(180);
    auto* tabsLayout = new QVBoxLayout(tabs);
    tabsLayout->setContentsMargins(0, 0, 0, 0);
    tabsLayout->setSpacing(0);
    auto* runFrame = new QFrame(tabs);
    runFrame->setObjectName(QStringLiteral("frame"));
    runFrame->setMinimumHeight(45);
    auto* runLayout = new QHBoxLayout(runFrame);
    labRun = new QLabel(runFrame);
    labRun->setObjectName(QStringLiteral("labRun"));
    labRun->setWordWrap(true);
    btnRun = new QPushButton(runFrame);
    btnRun->setObjectName(QStringLiteral("btnRun"));
    btnRun->setFixedSize(36, 18);
    btnRun->setCheckable(true);
    btnRun->setToolTip(Tr(LANG_KEY("RecordPlan.Backup program")));
    runLayout->addWidget(labRun, 1);
    runLayout->addWidget(btnRun);
    tabsLayout->addWidget(runFrame);

    btnChannelManagement = new CIconButton(tabs);
    btnChannelManagement->setObjectName(QStringLiteral("btnChannelManagement"));
    btnChannelManagement->setText(Tr(LANG_KEY("RecordPlan.Channel Management")));
    btnRecordPlan = new CIconButton(tabs);
    btnRecordPlan->setObjectName(QStringLiteral("btnRecordPlan"));
    btnRecordPlan->setText(Tr(LANG_KEY("RecordPlan.Record Plan")));
    const QString folder = ctx->strResourceFolder;
    btnChannelManagement->SetIconPath(folder + QStringLiteral("/RecordPlan/channelmgr.png"));
    btnRecordPlan->SetIconPath(folder + QStringLiteral("/RecordPlan/record_plan.png"));
    for (CIconButton* b : {btnChannelManagement, btnRecordPlan}) {
        b->setMinimumHeight(45);
        b->setCheckable(true);
        b->setIconSize(QSize(26, 26));
        tabsLayout->addWidget(b);
        connect(b, &QPushButton::clicked, this, &CRecordPlanWidget::slot_tabclick);
    }
    btnChannelManagement->setChecked(true);
    tabsLayout->addStretch();
    layout->addWidget(tabs);

    stackedWidget = new QStackedWidget(this);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    auto* channelPage = new QWidget(stackedWidget);
    auto* channelLayout = new QHBoxLayout(channelPage);
    treeWidget = new CLoginDeviceTree(channelPage, 0, m_env.store);
    treeWidget->setObjectName(QStringLiteral("treeWidget"));
    treeWidget->setFixedWidth(210);
    channelLayout->addWidget(treeWidget);
    auto* listColumn = new QVBoxLayout;
    ChannelWidget = new CChannelWidget(m_env, channelPage);
    ChannelWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    listColumn->addWidget(ChannelWidget, 1);
    auto* saveRow = new QHBoxLayout;
    saveRow->addStretch();
    btnSave = new QPushButton(Tr(LANG_KEY("RecordPlan.Save")), channelPage);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setMinimumSize(75, 23);
    saveRow->addWidget(btnSave);
    listColumn->addLayout(saveRow);
    channelLayout->addLayout(listColumn, 1);
    stackedWidget->addWidget(channelPage);
    TimeWidget = new CRecordTimeWidget(m_env, stackedWidget);
    TimeWidget->setObjectName(QStringLiteral("TimeWidget"));
    stackedWidget->addWidget(TimeWidget);
    stackedWidget->setCurrentIndex(0);
    layout->addWidget(stackedWidget, 1);

    // The first refresh needs both views, the button and the label, so it comes after all of them
    // are built. The views are connected only afterwards: the week view already emits sig_changed
    // while its constructor loads the plan, when the page is still half built.
    slot_ChangeBackUpBtn();
    // clicked is emitted for user clicks but not by setChecked, so the refresh can tick or untick
    // the button without starting or pausing the program.
    connect(btnRun, &QPushButton::clicked, this, &CRecordPlanWidget::slot_btnRunclick);
    connect(btnSave, &QPushButton::clicked, this, &CRecordPlanWidget::slot_btnSaveclick);
    connect(treeWidget, &CLoginDeviceTree::sig_ChannelDouble, this, &CRecordPlanWidget::slot_ChannelDouble);
    connect(TimeWidget, &CRecordTimeWidget::sig_save, this, &CRecordPlanWidget::slot_save);
    connect(ChannelWidget, &CChannelWidget::sig_changed, this, &CRecordPlanWidget::slot_ChangeBackUpBtn);
    connect(TimeWidget, &CRecordTimeWidget::sig_changed, this, &CRecordPlanWidget::slot_ChangeBackUpBtn);
    connect(this, &CRecordPlanWidget::sig_SendBackUpProgressInfo, this, [this](int type) { m_env.SendProgress(type); });
    m_env.WatchState(this, [this] { slot_ChangeBackUpBtn(); });
}

// Safe to call at any moment and as often as wanted: apart from the flags below it only reads
// state and sets the button and the text.
void CRecordPlanWidget::slot_ChangeBackUpBtn()
{
    // Read once, so that the flags, the remembered state and the facts all describe the same
    // moment. A program that is up, even paused, proves the last start worked. The unread-save
    // flag falls only on the step from up to gone: with 2 before and 0 now it is cleared, with 0
    // before and 0 now nothing happens.
    const int state = m_env.BackupState();
    if (state != 0)
        m_startFailed = false;
    else if (m_lastState != 0)
        m_notTakenUp = false; // the next start reads the saved documents
    m_lastState = state;
    CRecordPlanRunState::Facts facts;
    facts.backupState = state;
    facts.startFailed = m_startFailed;
    // These two come from what was last saved, not from what the views show, because the program
    // reads the saved documents.
    facts.savedChannels = ChannelWidget->SavedVideoChannels();
    facts.savedPlan = TimeWidget->SavedHasPeriods();
    facts.unsaved = HasUnsavedChanges();
    facts.notTakenUp = m_notTakenUp;
    const CRecordPlanRunState::Shown shown = CRecordPlanRunState::Describe(facts);
    // A checkable button flips itself on a click before the slot runs. Setting it from the facts
    // undoes that flip: in state 2 a click unticks it, and it is ticked again here until the
    // program really leaves state 2.
    btnRun->setChecked(shown.ticked);
    labRun->setText(Tr(shown.key));
}

// One button serves three actions, chosen by the current state: 0 launches the program, 1 and 3
// resume it, 2 pauses it. In another state the click only leads to a refresh.
void CRecordPlanWidget::slot_btnRunclick()
{
    switch (m_env.BackupState()) {
    case 0:
        // The state is asked again after this call, since Launch returns no result; a state still
        // 0 is taken as a failed start and shown as such by the refresh below.
        m_env.Launch(true);
        // The start is done or refused before the launch returns.
        m_startFailed = m_env.BackupState() == 0;
        break;
    case 1:
    case 3: m_env.StartRecord(); break;
    case 2: m_env.PauseRecord(); break;
    default: break;
    }
    // The click itself does not change the state: the program's answer does.
    slot_ChangeBackUpBtn();
}

void CRecordPlanWidget::slot_tabclick()
{
    auto* clicked = qobject_cast<CIconButton*>(sender());
    if (!clicked)
        return;
    // Both buttons are set on each click, so exactly one stays ticked: clicking the tab already
    // open would otherwise untick it. Switching views neither saves nor drops edits.
    btnChannelManagement->setChecked(clicked == btnChannelManagement);
    btnRecordPlan->setChecked(clicked == btnRecordPlan);
    stackedWidget->setCurrentIndex(clicked == btnRecordPlan ? 1 : 0);
}

void CRecordPlanWidget::slot_ChannelDouble(int deviceId, int channel)
{
    ChannelWidget->AddChannel(deviceId, channel);
}

void CRecordPlanWidget::slot_btnSaveclick()
{
    // The channel list is written even when it has no edits, the week only when it has some. The
    // restart question follows only when the whole group was written.
    if (WriteUnsaved(true, false))
        AfterSave(true);
}

void CRecordPlanWidget::slot_save()
{
    // The backup program reads the channel list and the week together: the view not saved by
    // this button is saved with it.
    if (WriteUnsaved(false, true))
        AfterSave(true);
}

bool CRecordPlanWidget::HasUnsavedChanges() const
{
    return ChannelWidget->HasUnsavedChanges() || TimeWidget->HasUnsavedChanges();
}

// The flags force a view into the group even without edits. ConfirmLeave passes neither, having
// just found edits in at least one view, so there is something to write on that path too.
bool CRecordPlanWidget::WriteUnsaved(bool channelsAnyway, bool planAnyway)
{
    COrganizationData* store = m_env.Store();
    // Kept to tell after a failure which of the two documents FailedPath names.
    const QString channels = store->BackupManager().Path();
    // Both files or neither: a restart must not run a new week with an old channel list.
    CDocumentGroupSave save;
    // Each entry pairs the write with the call that takes the view's memory back, so a view that
    // was written can return to its earlier saved state when the other one fails.
    if (channelsAnyway || ChannelWidget->HasUnsavedChanges())
        save.Add(
            channels, [this] { return ChannelWidget->WriteChannels(); }, [this] { ChannelWidget->TakeBackWrite(); });
    if (planAnyway || TimeWidget->HasUnsavedChanges())
        save.Add(
            store->BackupPeriods().Path(), [this] { return TimeWidget->WritePlan(); },
            [this] { TimeWidget->TakeBackWrite(); });
    if (save.Run())
        return true;
    const QString failed = save.FailedPath();
    // Only two paths can be in the group, so one that is not the channel list's must be the
    // plan's.
    QString text = Tr(failed == channels ? LANG_KEY("RecordPlan.The backup channels could not be saved.")
                                         : LANG_KEY("RecordPlan.The record plan could not be saved."));
    text += QLatin1Char(' ');
    if (save.NotPutBack().isEmpty()) {
        text += Tr(LANG_KEY("RecordPlan.%1 could not be written. Nothing was saved; the files are as before."))
                    .arg(QDir::toNativeSeparators(failed));
    } else {
        QStringList kept;
        for (const QString& path : save.NotPutBack())
            kept << QDir::toNativeSeparators(path);
        // The two-argument arg fills both markers in one pass, at each place they occur. Chained
        // calls would scan the inserted path again and could replace a percent marker in a folder
        // name.
        text += Tr(LANG_KEY("RecordPlan.%1 could not be written, and %2 could not be put back: it holds the new "
                            "settings, %1 the old ones. Save again before the backup program restarts."))
                    .arg(QDir::toNativeSeparators(failed), kept.join(QStringLiteral(", ")));
    }
    m_env.Inform(text);
    slot_ChangeBackUpBtn();
    return false;
}

// The save buttons pass true and ask even with no program up; leaving the page passes false and
// asks only when there is a program to restart.
void CRecordPlanWidget::AfterSave(bool askAlways)
{
    // A paused program (1 or 3) counts as running too: it still holds the settings it read
    // earlier. The value is taken before the modal question, and the answer is judged by it.
    const bool running = m_env.BackupState() != 0;
    if (askAlways || running) {
        if (m_env.Ask(Tr(LANG_KEY("RecordPlan.Restart the backup progress to use the configure?")))) {
            emit sig_SendBackUpProgressInfo(4);
            m_notTakenUp = false;
        } else if (running) {
            // Set only for a declined restart with a program up. With none up, the next start
            // reads the new files anyway, so nothing needs remembering.
            m_notTakenUp = true;
        }
    }
    m_env.WriteLog(Tr(LANG_KEY("RecordPlan.Edit backup configure!")));
    // Needed although the plan's write already caused a refresh through sig_changed: the
    // unread-save flag has been settled only since then.
    slot_ChangeBackUpBtn();
}

// Returns true when the page may be left: nothing to save, all of it saved, or the edits
// discarded. A failed save or any other answer returns false and keeps the edits in the views.
bool CRecordPlanWidget::ConfirmLeave()
{
    const bool channels = ChannelWidget->HasUnsavedChanges();
    const bool plan = TimeWidget->HasUnsavedChanges();
    if (!channels && !plan)
        return true;
    // Starts with the text for both views and narrows it to one. The early return above rules out
    // the case where neither has edits.
    const char* key = LANG_KEY("RecordPlan.Channels and plan have unsaved changes. Save them?");
    if (!plan)
        key = LANG_KEY("RecordPlan.The backup channel list has unsaved changes. Save them?");
    else if (!channels)
        key = LANG_KEY("RecordPlan.The record plan has unsaved changes. Save them?");
    switch (m_env.AskSaveDiscard(Tr(key))) {
    case CInformation::ChoiceSave:
        if (!WriteUnsaved())
            return false; // the message said why; the edits stay
        AfterSave(false);
        return true;
    case CInformation::ChoiceDiscard:
        // Both views are reset without checking which one was edited; for the unedited week this
        // puts back the periods it already shows.
        ChannelWidget->DiscardChanges();
        TimeWidget->DiscardChanges();
        return true;
    default: return false;
    }
}
