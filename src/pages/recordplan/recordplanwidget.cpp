#include "pages/recordplan/recordplanwidget.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "core/startup.h"
#include "pages/recordplan/channelwidget.h"
#include "pages/recordplan/recordtimewidget.h"
#include "widgets/iconbutton.h"
#include "widgets/logindevicetree.h"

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

    slot_ChangeBackUpBtn();
    connect(btnRun, &QPushButton::clicked, this, &CRecordPlanWidget::slot_btnRunclick);
    connect(btnSave, &QPushButton::clicked, this, &CRecordPlanWidget::slot_btnSaveclick);
    connect(treeWidget, &CLoginDeviceTree::sig_ChannelDouble, this, &CRecordPlanWidget::slot_ChannelDouble);
    connect(ChannelWidget, &CChannelWidget::sig_save, this, &CRecordPlanWidget::slot_save);
    connect(TimeWidget, &CRecordTimeWidget::sig_save, this, &CRecordPlanWidget::slot_save);
    connect(this, &CRecordPlanWidget::sig_SendBackUpProgressInfo, this, [this](int type) { m_env.SendProgress(type); });
    m_env.WatchState(this, [this] { slot_ChangeBackUpBtn(); });
}

void CRecordPlanWidget::slot_ChangeBackUpBtn()
{
    const bool running = m_env.BackupState() == 2;
    btnRun->setChecked(running);
    labRun->setText(running ? Tr(LANG_KEY("RecordPlan.Running")) : Tr(LANG_KEY("RecordPlan.Stop")));
}

void CRecordPlanWidget::slot_btnRunclick()
{
    switch (m_env.BackupState()) {
    case 0: m_env.Launch(true); break;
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
    ChannelWidget->SaveChannels();
}

void CRecordPlanWidget::slot_save()
{
    if (m_env.Ask(Tr(LANG_KEY("RecordPlan.Restart the backup progress to use the configure?"))))
        emit sig_SendBackUpProgressInfo(4);
    m_env.WriteLog(Tr(LANG_KEY("RecordPlan.Edit backup configure!")));
}
