#include "widgetfixture.h"

#include "widgets/defdatetimeedit.h"
#include "widgets/skinstyle.h"
#include "widgets/titledialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QSpinBox>

#include <memory>

namespace {

int Distance(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
}

// How a field is drawn: its fill (the most common colour of its inside, border left out) and how
// far its text stands out from that fill (the farthest pixel of the inside).
struct Look
{
    QRgb fill = 0;
    int text = 0;
};

Look Read(QWidget* field)
{
    const QImage image = field->grab().toImage();
    const QRect inside = image.rect().adjusted(3, 3, -3, -3);
    QHash<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y)];
    Look look;
    int best = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > best) {
            best = it.value();
            look.fill = it.key();
        }
    }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        look.text = qMax(look.text, Distance(it.key(), look.fill));
    return look;
}

QWidget* MakeField(const QString& kind, QWidget* parent)
{
    if (kind == "edit")
        return new QLineEdit(QStringLiteral("192.168.1.20"), parent);
    if (kind == "combo") {
        auto* combo = new QComboBox(parent);
        combo->addItem(QStringLiteral("NVR"));
        return combo;
    }
    if (kind == "spin") {
        auto* spin = new QSpinBox(parent);
        spin->setRange(1, 65535);
        spin->setValue(35600);
        return spin;
    }
    auto* time = new DefDateTimeEdit(parent);
    time->setDateTime(QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
    return time;
}

// Where fields live: a page under the program's style sheet, a framed dialog (the skin's dialog
// sheet) and the login forms (its login sheet).
struct Holder
{
    std::unique_ptr<QWidget> top;
    QWidget* place = nullptr;
};

Holder MakeHolder(const QString& where)
{
    Holder h;
    if (where == "dialog") {
        auto* dialog = new CTitleDialog(nullptr, false);
        h.place = dialog->AddContentForm(QStringLiteral("FieldsForm"), QSize(360, 120), QStringLiteral("layout"));
        h.top.reset(dialog);
    } else if (where == "login") {
        h.top = std::make_unique<QWidget>();
        h.top->setStyleSheet(ReadSkinStyle(QStringLiteral("loginsheet.qss")));
        auto* layout = new QVBoxLayout(h.top.get());
        h.place = new QWidget(h.top.get());
        h.place->setObjectName(QStringLiteral("centralWidget"));
        layout->addWidget(h.place);
    } else {
        h.top = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(h.top.get());
        h.place = new QWidget(h.top.get());
        layout->addWidget(h.place);
    }
    return h;
}

} // namespace

// A field that cannot be changed must not look like one that can: in both skins, on a page, in a
// framed dialog and in the login forms, a disabled line edit, combo box, spin box or time field
// takes another fill than an enabled one beside it, and its text recedes.
class TestDisabledFields : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { widgetfixture::Setup(); }
    void cleanupTestCase() { qApp->setStyleSheet(QString()); }

    void disabledFieldsLookDisabled_data()
    {
        QTest::addColumn<int>("skin");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("kind");
        for (int skin : {1, 2}) {
            const char* name = skin == 1 ? "dark" : "light";
            for (const char* where : {"page", "dialog", "login"})
                for (const char* kind : {"edit", "combo", "spin", "time"})
                    QTest::addRow("%s %s %s", name, where, kind)
                        << skin << QString::fromLatin1(where) << QString::fromLatin1(kind);
        }
    }

    void disabledFieldsLookDisabled()
    {
        QFETCH(int, skin);
        QFETCH(QString, where);
        QFETCH(QString, kind);
        widgetfixture::SelectSkin(skin);
        Holder holder = MakeHolder(where);
        auto* grid = new QGridLayout(holder.place);
        QWidget* enabled = MakeField(kind, holder.place);
        QWidget* disabled = MakeField(kind, holder.place);
        disabled->setEnabled(false);
        for (QWidget* field : {enabled, disabled})
            field->setFixedSize(150, 26);
        grid->addWidget(enabled, 0, 0);
        grid->addWidget(disabled, 0, 1);
        holder.top->show();
        QVERIFY(QTest::qWaitForWindowExposed(holder.top.get()));

        const Look on = Read(enabled);
        const Look off = Read(disabled);
        const QString seen = QStringLiteral("fill %1 / %2, text %3 / %4")
                                 .arg(QColor(on.fill).name(), QColor(off.fill).name())
                                 .arg(on.text)
                                 .arg(off.text);
        QVERIFY2(Distance(on.fill, off.fill) >= 30, qPrintable(seen));
        QVERIFY2(on.text > 0 && off.text < on.text, qPrintable(seen));
    }
};

QTEST_MAIN(TestDisabledFields)
#include "test_disabledfields.moc"
