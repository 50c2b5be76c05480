// The saved views panel (CViewTreeWidget) built from a viewinfo.xml of 10,000 and of 100,000 view
// groups with one view each, as every live page builds it at start, against a reference of the same
// run: tinyxml2 parsing the same file and a plain QTreeWidget of the same items handed over at once.
// The ratio stays flat from 10,000 to 100,000 groups when the panel's building is linear.
#include "bestms.h"
#include "core/appcontext.h"
#include "data/xmldocfile.h"
#include "pages/liveview/viewtreewidget.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <tinyxml2.h>

#include <cstdio>

namespace {

constexpr int kRuns = 3;

QByteArray MakeFile(int groups)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<ViewInfo>\n    <MaxID value=\""
        + QByteArray::number(2 * groups) + "\" />\n    <ViewGroud>\n";
    for (int i = 0; i < groups; ++i)
        xml += "        <Groud id=\"" + QByteArray::number(i) + "\" Name=\"Group " + QByteArray::number(i) + "\" />\n";
    xml += "    </ViewGroud>\n    <View>\n";
    for (int i = 0; i < groups; ++i)
        xml += "        <monitor id=\"" + QByteArray::number(groups + i) + "\" Groudid=\"" + QByteArray::number(i)
            + "\" ScreenNumber=\"4\" Name=\"View " + QByteArray::number(i)
            + "\">\n            <Wnd WndNo=\"0\" RealPlayType=\"1\" DevID=\"10\" ChannelNo=\"0\" PlayStatus=\"1\" "
              "ShowType=\"0\" NerverFocus=\"0\" />\n        </monitor>\n";
    xml += "    </View>\n</ViewInfo>\n";
    return xml;
}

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
        const QByteArray xml = MakeFile(groups);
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
    return 0;
}
