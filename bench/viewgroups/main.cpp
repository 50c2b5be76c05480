// The saved views panel (CViewTreeWidget) built from a viewinfo.xml of 10,000 and of 100,000 view
// groups with one view each, as every live page builds it at start, against a reference of the same
// run: tinyxml2 parsing the same file and a plain QTreeWidget of the same items handed over at once.
// The ratio stays flat from 10,000 to 100,000 groups when the panel's building is linear.
// Then the same for tour plans: MonitorScheme.xml of 10,000 and 100,000 plans of one task each, loaded
// into the store as a login does and shown in the tour plan page, against tinyxml2 parsing the same
// file and a plain QListWidget of the plan names handed over at once.
#include "bestms.h"
#include "bigdocuments.h"
#include "core/appcontext.h"
#include "data/organizationdata.h"
#include "data/xmldocfile.h"
#include "data/xmlmonitorscheme.h"
#include "pages/liveview/viewtreewidget.h"
#include "pages/tour/tourtaskwidget.h"
#include "widgets/iconbutton.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <tinyxml2.h>

#include <cstdio>

namespace {

constexpr int kRuns = 3;

// The reference: parse, then one plain tree of the same items handed over at once.
void Reference(const QByteArray& xml)
{
    tinyxml2::XMLDocument doc;
    doc.Parse(xml.constData(), size_t(xml.size()));
    const tinyxml2::XMLElement* root = doc.FirstChildElement("ViewInfo");
    QTreeWidget tree;
    QList<QTreeWidgetItem*> items;
    const tinyxml2::XMLElement* views = root->FirstChildElement("View")->FirstChildElement("monitor");
    for (const tinyxml2::XMLElement* g = root->FirstChildElement("ViewGroud")->FirstChildElement("Groud"); g;
         g = g->NextSiblingElement("Groud"), views = views ? views->NextSiblingElement("monitor") : nullptr) {
        auto* group = new QTreeWidgetItem(QStringList(QString::fromUtf8(g->Attribute("Name"))));
        if (views)
            new QTreeWidgetItem(group, QStringList(QString::fromUtf8(views->Attribute("Name"))));
        items.append(group);
    }
    tree.addTopLevelItems(items);
    tree.expandAll();
}

// The reference for plans: parse, then one plain list of the names handed over at once.
void PlansReference(const QByteArray& xml)
{
    tinyxml2::XMLDocument doc;
    doc.Parse(xml.constData(), size_t(xml.size()));
    QStringList names;
    for (const tinyxml2::XMLElement* p =
             doc.FirstChildElement("MonitorScheme")->FirstChildElement("Plans")->FirstChildElement("Plan");
         p; p = p->NextSiblingElement("Plan"))
        names << QString::fromUtf8(p->Attribute("name"));
    QListWidget list;
    list.addItems(names);
    list.show();
    QCoreApplication::processEvents();
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir root;
    if (!root.isValid() || !QDir(root.path()).mkpath("bin") || !QDir(root.path()).mkpath("Organization"))
        return 1;
    CAppContext::SetProgramFolder(root.path() + "/bin");
    CAppContext* ctx = CAppContext::GetInstance();
    ctx->strDataFolder = root.path() + "/Organization";
    ctx->strViewInfoPath = ctx->strDataFolder + "/viewinfo.xml";
    CLiveViewEnv env;
    env.listenWindow = [](QObject*, const CLiveViewEnv::WindowListener&) {};

    std::printf("%-10s %12s %12s %8s %8s\n", "groups", "panel ms", "reference ms", "ratio", "reads");
    for (int groups : {10000, 100000}) {
        const QByteArray xml = MakeViewInfo(groups);
        QFile file(ctx->strViewInfoPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(xml) != xml.size())
            return 1;
        file.close();
        const quint64 readsBefore = CXmlDocFile::LoadCount();
        const double panel = BestMs(kRuns, [&] { CViewTreeWidget tree(0, nullptr, env); });
        const quint64 reads = (CXmlDocFile::LoadCount() - readsBefore) / kRuns;
        const double reference = BestMs(kRuns, [&] { Reference(xml); });
        std::printf("%-10d %12.1f %12.1f %8.2f %8llu\n", groups, panel, reference, panel / reference,
                    static_cast<unsigned long long>(reads));
    }

    const QString schemePath = ctx->strDataFolder + "/MonitorScheme.xml";
    XMLMonitorScheme& scheme = COrganizationData::GetInstance()->MonitorScheme();
    CTourEnv tourEnv;
    tourEnv.updateCmbTourPlan = [] {};
    tourEnv.planEdited = [](const CMonitorPlan*) {};
    std::printf("\n%-10s %12s %12s %12s %8s %12s %8s\n", "plans", "load ms", "page ms", "reference ms", "ratio",
                "delete ms", "ratio");
    for (int plans : {10000, 100000}) {
        const QByteArray xml = MakeMonitorScheme(plans);
        if (!WriteFile(schemePath, xml))
            return 1;
        int loaded = 0;
        const double load = BestMs(
            kRuns, [&] { loaded = scheme.Load(schemePath.toUtf8().constData()) == 0 ? scheme.GetPlanCount() : -1; });
        if (loaded != plans) {
            std::printf("the scheme of %d plans loaded %d\n", plans, loaded);
            return 1;
        }
        const double page = BestMs(kRuns, [&] {
            CTourTaskWidget tour(nullptr, tourEnv);
            tour.show();
            QCoreApplication::processEvents();
        });
        const double reference = BestMs(kRuns, [&] { PlansReference(xml); });
        // Every plan ticked with "select all", then deleted at once (each step saves the file).
        double remove = 0;
        {
            CTourTaskWidget tour(nullptr, tourEnv);
            tour.show();
            QCoreApplication::processEvents();
            remove = BestMs(1, [&] {
                tour.CheckAll()->click();
                tour.DeleteButton()->click();
            });
            if (scheme.GetPlanCount() != 0 || tour.PlanList()->count() != 0) {
                std::printf("%d plans were left after deleting all\n", scheme.GetPlanCount());
                return 1;
            }
        }
        std::printf("%-10d %12.1f %12.1f %12.1f %8.2f %12.1f %8.2f\n", plans, load, page, reference,
                    (load + page) / reference, remove, remove / reference);
    }
    return 0;
}
