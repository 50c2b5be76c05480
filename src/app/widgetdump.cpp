#include "app/widgetdump.h"

#include "data/datafile.h"
#include "mainwindow/titlearea.h"
#include "mainwindow/titlelayout.h"
#include "media/videowidget.h"
#include "quadrix/quadrixtimebar.h"
#include "widgets/information.h"
#include "widgets/mylabel.h"
#include "widgets/picturetoolbutton.h"
#include "widgets/rowboxbutton.h"
#include "widgets/spinboxparts.h"
#include "widgets/tablefit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListView>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTableView>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <cmath>

namespace {
// A mnemonic marks the next letter and is not shown; "&&" shows one ampersand.
QString Shown(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        out += text.at(i);
    }
    return out;
}

QJsonObject Rect(const QRect& r)
{
    return QJsonObject{{"x", r.x()}, {"y", r.y()}, {"w", r.width()}, {"h", r.height()}};
}

QRect Global(const QWidget* w, const QRect& local)
{
    return QRect(w->mapToGlobal(local.topLeft()), local.size());
}

// The part of the widget its ancestors leave visible, in global coordinates.
QRect VisiblePart(const QWidget* widget)
{
    QRect r = Global(widget, widget->rect());
    for (const QWidget* p = widget->parentWidget(); p; p = p->parentWidget()) {
        r &= Global(p, p->rect());
        if (p->isWindow())
            break;
    }
    return r;
}

// Width and height a plain (possibly multi-line) text needs.
QSize TextSize(const QFontMetrics& fm, const QString& text)
{
    return fm.boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft | Qt::AlignTop, text).size();
}

bool WiderThan(const QFontMetrics& fm, const QString& text, int room)
{
    return !text.isEmpty() && TextSize(fm, text).width() > room + 1;
}

QString KindName(CInformation::MessageKind kind)
{
    switch (kind) {
    case CInformation::KindInformation: return QStringLiteral("information");
    case CInformation::KindSuccess: return QStringLiteral("success");
    case CInformation::KindWarning: return QStringLiteral("warning");
    case CInformation::KindError: return QStringLiteral("error");
    case CInformation::KindQuestion: return QStringLiteral("question");
    }
    return QStringLiteral("unknown");
}

// Which of the skin's message icons the box shows, by the picture itself: "information",
// "warning", "question", or "other" (none, or a picture of none of them).
QString IconShown(const CInformation* box)
{
    const auto* label = box->findChild<QLabel*>(QStringLiteral("labpix"));
    if (!label || label->pixmap().isNull())
        return QStringLiteral("other");
    // Compared premultiplied, as a pixmap keeps them: going back rounds half-transparent pixels.
    const QImage shown = label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (CInformation::MessageKind kind :
         {CInformation::KindInformation, CInformation::KindWarning, CInformation::KindQuestion}) {
        const QImage icon = QImage(CInformation::IconPath(kind)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (!icon.isNull() && icon == shown)
            return KindName(kind);
    }
    return QStringLiteral("other");
}

bool LabelCut(const QLabel* label, QString* shown)
{
    QString text = label->text();
    if (text.isEmpty())
        return false;
    if (label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
        QTextDocument doc;
        doc.setHtml(text);
        text = doc.toPlainText();
    }
    *shown = label->buddy() ? Shown(text) : text;
    const int margin = label->margin() + qMax(0, label->indent());
    const QRect room = label->contentsRect().adjusted(margin, label->margin(), -margin, -label->margin());
    const QFontMetrics fm(label->font());
    if (label->wordWrap()) {
        const QRect need = fm.boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap | Qt::AlignLeft, text);
        return need.width() > room.width() + 1 || need.height() > room.height() + 2;
    }
    const QSize need = TextSize(fm, text);
    return need.width() > room.width() + 1 || need.height() > room.height() + 4;
}

bool ButtonCut(QAbstractButton* button, const QString& text)
{
    if (text.isEmpty())
        return false;
    const QFontMetrics fm(button->font());
    const int textWidth = TextSize(fm, text).width();
    const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
    QStyle* style = button->style();
    if (auto* push = qobject_cast<QPushButton*>(button)) {
        QStyleOptionButton opt;
        opt.initFrom(push);
        opt.text = push->text();
        opt.icon = push->icon();
        opt.iconSize = push->iconSize();
        if (push->isFlat())
            opt.features |= QStyleOptionButton::Flat;
        const QRect room = style->subElementRect(QStyle::SE_PushButtonContents, &opt, push);
        return textWidth + icon > room.width() + 1;
    }
    if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) {
        QStyleOptionButton opt;
        opt.initFrom(button);
        opt.text = button->text();
        const bool check = qobject_cast<QCheckBox*>(button) != nullptr;
        const QRect room = style->subElementRect(check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents,
                                                 &opt, button);
        // The contents rectangle ends at the widget's edge; the text starts after the indicator.
        return textWidth + icon > room.width() + 1;
    }
    if (auto* tool = qobject_cast<QToolButton*>(button)) {
        const bool textShown = tool->icon().isNull() || tool->toolButtonStyle() != Qt::ToolButtonIconOnly;
        if (!textShown)
            return false;
        const int beside = tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon && !tool->icon().isNull() ? icon : 0;
        return textWidth + beside > tool->contentsRect().width() - 2;
    }
    return textWidth > button->width();
}

// A button that shows neither text nor icon and whose inside (its border and corners left out)
// is one flat colour: nothing drawn on it, neither by the button nor by its style sheet.
bool Blank(QWidget* widget)
{
    const QImage image = widget->grab().toImage();
    const QRect inside = image.rect().adjusted(3, 3, -3, -3);
    if (inside.isEmpty())
        return false;
    const QRgb first = image.pixel(inside.topLeft());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (image.pixel(x, y) != first)
                return false;
        }
    }
    return true;
}

// Whether either step button of a spin box shows nothing: its inside, edge lines left out, is
// one flat colour. Boxes without buttons and date fields that open a calendar have none.
bool SpinArrowsBlank(QAbstractSpinBox* box)
{
    if (box->buttonSymbols() == QAbstractSpinBox::NoButtons)
        return false;
    if (auto* date = qobject_cast<QDateTimeEdit*>(box); date && date->calendarPopup())
        return false;
    const QImage image = box->grab().toImage();
    for (QStyle::SubControl control : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
        const QRect inside = SpinBoxPart(box, control).adjusted(2, 2, -2, -2) & image.rect();
        if (inside.isEmpty())
            return true;
        const QRgb first = image.pixel(inside.topLeft());
        bool flat = true;
        for (int y = inside.top(); y <= inside.bottom() && flat; ++y)
            for (int x = inside.left(); x <= inside.right() && flat; ++x)
                flat = image.pixel(x, y) == first;
        if (flat)
            return true;
    }
    return false;
}

// The fill of a field: the most common colour of its inside (border left out), as "#rrggbb".
QString Fill(QWidget* field)
{
    const QImage image = field->grab().toImage();
    const QRect inside = image.rect().adjusted(3, 3, -3, -3);
    if (inside.isEmpty())
        return QString();
    QHash<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y) & 0xffffffu];
    QRgb best = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return QColor(best).name();
}

// Whether a line edit's placeholder, shown while it is empty, does not fit where the field draws
// text, or runs under a control lying on the field (an eye, a clear button).
bool PlaceholderCut(QLineEdit* edit)
{
    if (!edit->text().isEmpty() || edit->placeholderText().isEmpty())
        return false;
    QStyleOptionFrame opt;
    opt.initFrom(edit);
    opt.rect = edit->rect();
    opt.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit);
    QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit);
    room = room.marginsRemoved(edit->textMargins()).adjusted(2, 0, -2, 0);
    if (edit->fontMetrics().horizontalAdvance(edit->placeholderText()) > room.width() + 1)
        return true;
    const QRect global = Global(edit, room);
    QWidget* parent = edit->parentWidget();
    if (!parent)
        return false;
    for (QObject* child : parent->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && w != edit && w->isVisible() && !w->isWindow() && Global(w, w->rect()).intersects(global)
            && Global(edit, edit->rect()).contains(Global(w, w->rect())))
            return true;
    }
    return false;
}

// Relative luminance and contrast ratio, as readers' guidelines count them.
double Luminance(QRgb c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

// How far a check box's or radio button's indicator stands out from what lies beside it on its
// window (the pixel three to its left), drawn by its style in that state: the strongest contrast
// of its pixels, its edge or ring, or its tick or dot on a fill that is hardly seen. Hover is left
// out: it is the resting look.
double IndicatorContrast(QAbstractButton* button, bool ticked)
{
    const bool radio = qobject_cast<QRadioButton*>(button) != nullptr;
    QStyleOptionButton opt;
    opt.initFrom(button);
    opt.text = button->text();
    QStyle* style = button->style();
    const QRect local = style->subElementRect(radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator,
                                              &opt, button);
    QWidget* window = button->window();
    const QPoint at = button->mapTo(window, local.topLeft());
    const QImage beside = window->grab(QRect(at.x() - 3, at.y() + local.height() / 2, 1, 1)).toImage();
    if (local.width() < 4 || local.height() < 4 || beside.isNull() || at.x() < 3)
        return 21.0;
    const QRgb fill = beside.pixel(0, 0);
    QImage image(local.size(), QImage::Format_RGB32);
    image.fill(fill);
    {
        QPainter painter(&image);
        painter.translate(-local.topLeft());
        opt.rect = local;
        opt.state &= ~(QStyle::State_On | QStyle::State_Off | QStyle::State_NoChange | QStyle::State_MouseOver
                       | QStyle::State_Sunken | QStyle::State_HasFocus);
        opt.state |= ticked ? QStyle::State_On : QStyle::State_Off;
        style->drawPrimitive(radio ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox, &opt, &painter,
                             button);
    }
    const double around = Luminance(fill);
    double best = 1.0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const double l = Luminance(image.pixel(x, y));
            best = qMax(best, (qMax(l, around) + 0.05) / (qMin(l, around) + 0.05));
        }
    }
    return best;
}

double Contrast(QRgb a, QRgb b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// How far a box drawn in a shot stands out from the fill around it: the strongest pixel on lines
// crossing its left and on lines crossing its top side, the weaker of the two.
double BoxEdgeContrast(const QImage& shot, const QRect& box, QRgb fill)
{
    auto at = [&](int x, int y) { return shot.valid(x, y) ? Contrast(shot.pixel(x, y), fill) : 1.0; };
    double left = 1.0;
    double top = 1.0;
    for (int d = -2; d <= 2; ++d) {
        left = qMax(left, at(box.left() + d, box.center().y()));
        top = qMax(top, at(box.center().x(), box.top() + d));
    }
    return qMin(left, top);
}

// The part of an area of a shot that is drawn on the fill: the pixels that stand out from it
// (1.2:1 or more), as one rectangle; empty when nothing does.
QRect DrawnExtent(const QImage& shot, const QRect& area, QRgb fill)
{
    QRect drawn;
    const QRect inside = area.intersected(shot.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (Contrast(shot.pixel(x, y), fill) >= 1.2)
                drawn |= QRect(x, y, 1, 1);
    return drawn;
}

// How far the check boxes of a view's rows stand out: for the first shown unticked and the first
// shown ticked row (two levels), the edge's strongest pixel on lines crossing its left and top
// sides against the row's fill at the view's right end; the weakest of those. None: -1.
double ViewIndicatorContrast(QAbstractItemView* view)
{
    const QAbstractItemModel* model = view->model();
    if (!model)
        return -1.0;
    const QRect port = view->viewport()->rect();
    QModelIndex found[2];
    auto consider = [&](const QModelIndex& index) {
        const QVariant state = index.data(Qt::CheckStateRole);
        if (!state.isValid() || !port.contains(view->visualRect(index)))
            return;
        QModelIndex& slot = found[state.value<Qt::CheckState>() == Qt::Unchecked ? 0 : 1];
        if (!slot.isValid())
            slot = index;
    };
    const int rows = qMin(model->rowCount(view->rootIndex()), 200);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < qMin(model->columnCount(view->rootIndex()), 8); ++c)
            consider(model->index(r, c, view->rootIndex()));
        const QModelIndex parent = model->index(r, 0, view->rootIndex());
        for (int k = 0; k < qMin(model->rowCount(parent), 200); ++k)
            consider(model->index(k, 0, parent));
    }
    if (!found[0].isValid() && !found[1].isValid())
        return -1.0;
    const QImage shot = view->viewport()->grab().toImage();
    double weakest = 21.0;
    for (const QModelIndex& index : found) {
        if (!index.isValid())
            continue;
        const QPoint beside(port.right() - 2, view->visualRect(index).center().y());
        if (!shot.valid(beside))
            continue;
        weakest = qMin(weakest, BoxEdgeContrast(shot, CRowBoxButton::RowBoxIn(view, index), shot.pixel(beside)));
    }
    return weakest;
}

// The boxes a view's rows show in their cell widgets (text-less buttons drawing a state, as the
// event list's handle box) beside the rows' own check boxes, as the viewport shows them: each
// one's drawn size and edge contrast against the row's fill at the view's right end; with the
// drawn size of the first shown row's own box ("rowBox", when a row has one).
QJsonObject ViewCellBoxes(QAbstractItemView* view)
{
    QJsonObject out;
    const QAbstractItemModel* model = view->model();
    if (!model)
        return out;
    const QRect port = view->viewport()->rect();
    const QImage shot = view->viewport()->grab().toImage();
    auto fillAt = [&](int y) { return shot.valid(port.right() - 2, y) ? shot.pixel(port.right() - 2, y) : QRgb(0); };
    const int rows = qMin(model->rowCount(view->rootIndex()), 200);
    const int columns = qMin(model->columnCount(view->rootIndex()), 16);
    bool haveRowBox = false;
    for (int r = 0; r < rows && !haveRowBox; ++r) {
        for (int c = 0; c < columns && !haveRowBox; ++c) {
            const QModelIndex index = model->index(r, c, view->rootIndex());
            if (!index.data(Qt::CheckStateRole).isValid() || !port.contains(view->visualRect(index)))
                continue;
            const QRect drawn = DrawnExtent(shot, CRowBoxButton::RowBoxIn(view, index).adjusted(-2, -2, 2, 2),
                                            fillAt(view->visualRect(index).center().y()));
            if (drawn.isEmpty())
                continue;
            out.insert("rowBox", QJsonObject{{"w", drawn.width()}, {"h", drawn.height()}});
            haveRowBox = true;
        }
    }
    QJsonArray boxes;
    for (QObject* child : view->viewport()->children()) {
        auto* cell = qobject_cast<QWidget*>(child);
        if (!cell || !cell->isVisible())
            continue;
        QList<QAbstractButton*> buttons = cell->findChildren<QAbstractButton*>();
        if (auto* self = qobject_cast<QAbstractButton*>(cell))
            buttons.prepend(self);
        for (QAbstractButton* button : buttons) {
            if (!button->isVisible() || !button->text().isEmpty() || !button->icon().isNull())
                continue;
            const QRect at(button->mapTo(view->viewport(), QPoint(0, 0)), button->size());
            if (!port.contains(at))
                continue;
            const QRgb fill = fillAt(at.center().y());
            const QRect drawn = DrawnExtent(shot, at, fill);
            if (drawn.isEmpty())
                continue;
            boxes.append(QJsonObject{{"name", button->objectName()},
                                     {"enabled", button->isEnabled()},
                                     {"w", drawn.width()},
                                     {"h", drawn.height()},
                                     {"contrast", BoxEdgeContrast(shot, drawn, fill)}});
        }
    }
    if (!boxes.isEmpty())
        out.insert("boxes", boxes);
    return out;
}

QString AlignName(Qt::Alignment a)
{
    if (a & Qt::AlignRight)
        return QStringLiteral("right");
    if (a & Qt::AlignHCenter)
        return QStringLiteral("center");
    return QStringLiteral("left");
}

// For a table with rows: each shown column's heading and first row alignment, as "left",
// "center" or "right" (a heading without one of its own is centred by the header's default).
QJsonArray ColumnAlignments(const QAbstractItemView* view)
{
    QJsonArray columns;
    const auto* table = qobject_cast<const QTableView*>(view);
    const QAbstractItemModel* model = view->model();
    if (!table || !model || model->rowCount() == 0)
        return columns;
    const QHeaderView* header = table->horizontalHeader();
    for (int c = 0; c < model->columnCount(); ++c) {
        if (header->isSectionHidden(c))
            continue;
        const QVariant head = model->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole);
        const QVariant cell = model->index(0, c).data(Qt::TextAlignmentRole);
        columns.append(QJsonObject{
            {"heading", model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()},
            {"headingAlign", AlignName(head.isValid() ? Qt::Alignment(head.toInt()) : header->defaultAlignment())},
            {"valueAlign", AlignName(cell.isValid() ? Qt::Alignment(cell.toInt()) : Qt::Alignment(Qt::AlignLeft))},
            {"value", model->index(0, c).data(Qt::DisplayRole).toString()}});
    }
    return columns;
}

// Each shown section of a horizontal header: its heading, its place, whether the heading is wider
// than the room the section gives its label (the sort arrow's room left out, as the header
// measures it), whether the header cuts it short with "..." instead of clipping it at both ends,
// and the section's tool tip (a fitted table's shows a heading cut short whole).
QJsonArray HeaderSections(const QHeaderView* header)
{
    QJsonArray sections;
    const QAbstractItemModel* model = header->model();
    if (!model || header->orientation() != Qt::Horizontal)
        return sections;
    QStyle* style = header->style();
    const QFontMetrics fm(header->font());
    const QRect port = header->viewport()->rect();
    const QWidget* table = header->parentWidget();
    const bool fitted = table && table->findChild<CTableFit*>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
    for (int v = 0; v < header->count(); ++v) {
        const int s = header->logicalIndex(v);
        if (header->isSectionHidden(s))
            continue;
        const QString text = model->headerData(s, Qt::Horizontal, Qt::DisplayRole).toString();
        QStyleOptionHeader opt;
        opt.initFrom(header);
        opt.rect = QRect(header->sectionViewportPosition(s), 0, header->sectionSize(s), port.height());
        opt.section = s;
        opt.text = text;
        opt.orientation = Qt::Horizontal;
        int margin = 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        const bool arrowBeside = style->styleHint(QStyle::SH_Header_ArrowAlignment, nullptr, header) & Qt::AlignVCenter;
        if (header->isSortIndicatorShown() && header->sortIndicatorSection() == s && arrowBeside)
            margin += style->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header);
        const QRect room = style->subElementRect(QStyle::SE_HeaderLabel, &opt, header);
        const QRect shown = opt.rect & port;
        sections.append(
            QJsonObject{{"text", text},
                        {"rect", Rect(QRect(header->viewport()->mapToGlobal(opt.rect.topLeft()), opt.rect.size()))},
                        {"visible", Rect(QRect(header->viewport()->mapToGlobal(shown.topLeft()), shown.size()))},
                        {"cut", !text.isEmpty() && fm.horizontalAdvance(text) > room.width() - margin},
                        {"elided", header->textElideMode() != Qt::ElideNone},
                        {"tip",
                         fitted && model->headerData(s, Qt::Horizontal, Qt::ToolTipRole).toString().isEmpty()
                             ? text
                             : model->headerData(s, Qt::Horizontal, Qt::ToolTipRole).toString()}});
    }
    return sections;
}

// The cells beyond the first column of a view's shown top-level rows whose text is wider than the
// room its cell gives it, with whether the whole text can be read in a tool tip: the view cuts it
// short with "..." and the cell's tool tip holds it (or the table shows it, CTableFit). A cell
// covered by a widget of its own is that widget's matter.
QJsonArray CutCells(const QAbstractItemView* view)
{
    QJsonArray cells;
    const QAbstractItemModel* model = view->model();
    if (!model)
        return cells;
    const QRect port = view->viewport()->rect();
    const QFontMetrics fm(view->font());
    const auto* table = qobject_cast<const QTableView*>(view);
    const bool fitted = table && table->findChild<CTableFit*>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
    const bool elided = view->textElideMode() != Qt::ElideNone;
    const int rows = qMin(model->rowCount(view->rootIndex()), 200);
    const int columns = qMin(model->columnCount(view->rootIndex()), 32);
    for (int r = 0; r < rows; ++r) {
        for (int c = 1; c < columns; ++c) {
            const QModelIndex index = model->index(r, c, view->rootIndex());
            const QString text = index.data(Qt::DisplayRole).toString();
            const QRect cell = view->visualRect(index);
            if (text.isEmpty() || cell.isEmpty() || !port.intersects(cell) || view->indexWidget(index)
                || text.contains(QLatin1Char('\n')))
                continue;
            QStyleOptionViewItem opt;
            opt.initFrom(view);
            opt.rect = cell;
            opt.text = text;
            opt.features = QStyleOptionViewItem::HasDisplay;
            if (index.data(Qt::CheckStateRole).isValid())
                opt.features |= QStyleOptionViewItem::HasCheckIndicator;
            if (!index.data(Qt::DecorationRole).isNull()) {
                opt.features |= QStyleOptionViewItem::HasDecoration;
                opt.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(16, 16);
            }
            const QRect room = view->style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, view);
            if (fm.horizontalAdvance(text) <= room.width() - 4)
                continue;
            const QString tip = index.data(Qt::ToolTipRole).toString();
            cells.append(QJsonObject{{"row", r},
                                     {"column", c},
                                     {"text", text},
                                     {"tip", elided && (tip == text || (tip.isEmpty() && fitted))}});
        }
    }
    return cells;
}

// The texts of a view's first column (two levels), with the place of each row on screen and
// whether the column cuts its text.
QJsonArray ModelEntries(const QAbstractItemView* view, QJsonArray* texts)
{
    QJsonArray entries;
    const QAbstractItemModel* model = view->model();
    if (!model)
        return entries;
    const QRect port = view->viewport()->rect();
    const QFontMetrics fm(view->font());
    auto add = [&](const QModelIndex& index) {
        const QString text = index.data(Qt::DisplayRole).toString();
        texts->append(text);
        const QString tip = index.data(Qt::ToolTipRole).toString();
        if (!tip.isEmpty())
            texts->append(tip);
        const QRect r = view->visualRect(index);
        if (r.isEmpty() || !port.intersects(r))
            return;
        // In icon mode the text stands under the icon, not beside it.
        const auto* list = qobject_cast<const QListView*>(view);
        const bool beside = !(list && list->viewMode() == QListView::IconMode);
        const bool icon = beside && !index.data(Qt::DecorationRole).isNull();
        // A check box stands before the icon and the text.
        const int check = index.data(Qt::CheckStateRole).isValid()
            ? view->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, view) + 4
            : 0;
        const int room = qMin(r.right(), port.right()) - r.left() - check - (icon ? view->iconSize().width() + 4 : 0)
            - 6;
        const QRect shown = r & port;
        entries.append(
            QJsonObject{{"text", text},
                        {"tip", tip},
                        {"cut", !text.isEmpty() && fm.horizontalAdvance(text) > room},
                        {"rect", Rect(QRect(view->viewport()->mapToGlobal(shown.topLeft()), shown.size()))}});
    };
    const int rows = qMin(model->rowCount(view->rootIndex()), 200);
    for (int r = 0; r < rows; ++r) {
        const QModelIndex index = model->index(r, 0, view->rootIndex());
        add(index);
        const int children = qMin(model->rowCount(index), 200);
        for (int c = 0; c < children; ++c) {
            const QModelIndex child = model->index(c, 0, index);
            add(child);
            const int grandchildren = qMin(model->rowCount(child), 200);
            for (int g = 0; g < grandchildren; ++g)
                add(model->index(g, 0, child));
        }
    }
    return entries;
}

// Every column's text of a table's top-level rows (the first 200), so screen tests can read the
// cells beyond the first column.
QJsonArray RowTexts(const QAbstractItemView* view)
{
    QJsonArray rows;
    const QAbstractItemModel* model = view->model();
    if (!model || model->columnCount(view->rootIndex()) < 2)
        return rows;
    const int count = qMin(model->rowCount(view->rootIndex()), 200);
    for (int r = 0; r < count; ++r) {
        QJsonArray cells;
        for (int c = 0; c < model->columnCount(view->rootIndex()); ++c)
            cells.append(model->index(r, c, view->rootIndex()).data(Qt::DisplayRole).toString());
        rows.append(cells);
    }
    return rows;
}
// Whether upper covers lower somewhere: the display's top window at a point of their common part,
// tried on a grid of points (at most 7x7) until one of the two is found on top there.
bool LiesAbove(QWidget* upper, QWidget* lower)
{
    const QRect common = upper->frameGeometry() & lower->frameGeometry();
    if (common.isEmpty())
        return false;
    constexpr int kSteps = 7;
    for (int iy = 0; iy < kSteps; ++iy) {
        for (int ix = 0; ix < kSteps; ++ix) {
            const QPoint at(common.x() + (2 * ix + 1) * common.width() / (2 * kSteps),
                            common.y() + (2 * iy + 1) * common.height() / (2 * kSteps));
            QWidget* top = QApplication::topLevelAt(at);
            if (top == upper)
                return true;
            if (top == lower)
                return false;
        }
    }
    return false;
}
} // namespace

CWidgetDump* CWidgetDump::InstallIfAsked()
{
    const QString folder = qEnvironmentVariable("LUMORA_WIDGET_DUMP");
    if (folder.isEmpty())
        return nullptr;
    QDir().mkpath(folder);
    return new CWidgetDump(folder);
}

CWidgetDump::CWidgetDump(const QString& folder)
    : QObject(QCoreApplication::instance()), m_folder(folder), m_writer(std::make_unique<CJobThread>())
{
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &CWidgetDump::Poll);
    m_timer->start(100);
}

CWidgetDump::~CWidgetDump() = default;

void CWidgetDump::Poll()
{
    QFile request(m_folder + QStringLiteral("/request"));
    if (!request.exists() || !request.open(QIODevice::ReadOnly))
        return;
    const QString name = QString::fromUtf8(request.readAll()).trimmed();
    request.close();
    // Taken: the next request is a new one, even while this answer is still being written.
    request.remove();
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')))
        return;
    const QString path = m_folder + QLatin1Char('/') + name + QStringLiteral(".json");
    const QJsonObject dump = Dump();
    // The write syncs to the disk, which may take a second beside heavy writes.
    m_writer->Post([path, dump, seen = m_writeSeen] {
        if (seen)
            seen(path);
        const QByteArray bytes = QJsonDocument(dump).toJson(QJsonDocument::Indented);
        QString why;
        // The one waiting for the dump learns why it never comes.
        if (!CDataFile::WritePrivate(path, bytes.constData(), bytes.size(), &why))
            qWarning("widget dump: cannot write %s: %s", qPrintable(path), qPrintable(why));
    });
}

QJsonObject CWidgetDump::Dump()
{
    QJsonArray windows;
    QList<QWidget*> shown;
    QJsonArray tips;
    QList<QWidget*> tipOwners;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        if (window->windowType() == Qt::ToolTip) {
            // A tool tip is made a child of the widget it tells about: its window owns the tip.
            const auto* label = qobject_cast<QLabel*>(window);
            QJsonObject tip = Rect(window->frameGeometry());
            tip.insert("text", label ? label->text() : QString());
            tips.append(tip);
            tipOwners.append(window->parentWidget() ? window->parentWidget()->window() : nullptr);
            continue;
        }
        shown.append(window);
        QJsonArray widgets;
        QHash<QWidget*, int> ids;
        QList<QWidget*> queue{window};
        while (!queue.isEmpty()) {
            QWidget* w = queue.takeFirst();
            const int id = int(ids.size());
            ids.insert(w, id);
            widgets.append(DescribeWidget(w, id, w == window ? -1 : ids.value(w->parentWidget(), -1)));
            for (QObject* child : w->children()) {
                auto* cw = qobject_cast<QWidget*>(child);
                if (cw && !cw->isWindow() && cw->isVisible())
                    queue.append(cw);
            }
        }
        // The title row's buttons are drawn, not widgets: listed with their drawn rectangles.
        if (auto* title = window->findChild<CTitleArea*>(QString(), Qt::FindDirectChildrenOnly)) {
            static const char* const kNames[] = {"",    "AddTab", "TabList", "Close", "Max",        "Restore",
                                                 "Min", "Cpu",    "Setting", "User",  "AlarmCount", "AlarmSound"};
            const CTitleLayout layout = title->Layout();
            for (int b = CTitleLayout::AddTabButton; b <= CTitleLayout::AlarmSoundButton; ++b) {
                const QRect r = layout.ButtonRect(b);
                if (r.isEmpty() || (b == CTitleLayout::RestoreButton && !layout.maximised)
                    || (b == CTitleLayout::MaxButton && layout.maximised))
                    continue;
                const QRect global(window->mapToGlobal(r.topLeft()), r.size());
                widgets.append(QJsonObject{{"id", int(widgets.size())},
                                           {"parent", 0},
                                           {"class", "painted"},
                                           {"name", QStringLiteral("title") + QLatin1String(kNames[b])},
                                           {"rect", Rect(global)},
                                           {"visible", Rect(global)},
                                           {"kind", "painted"},
                                           {"text", ""},
                                           {"tooltip", ""},
                                           {"cut", false},
                                           {"enabled", true}});
            }
        }
        QJsonObject entry = Rect(window->frameGeometry());
        entry.insert("class", QString::fromLatin1(window->metaObject()->className()));
        entry.insert("name", window->objectName());
        entry.insert("title", window->windowTitle());
        entry.insert("active", window->isActiveWindow());
        entry.insert("modal", window->isModal());
        entry.insert("popup", window->windowType() == Qt::Popup);
        entry.insert("widgets", widgets);
        if (const QScreen* screen = window->screen())
            entry.insert("screen", Rect(screen->availableGeometry()));
        if (auto* box = qobject_cast<CInformation*>(window)) {
            entry.insert("messageKind", KindName(box->Kind()));
            entry.insert("icon", IconShown(box));
        }
        windows.append(entry);
    }
    // Which window lies above which, where two overlap: the window the display finds on top at
    // a point of their common part that no third window covers.
    for (int i = 0; i < shown.size(); ++i) {
        QJsonArray above;
        for (int j = 0; j < shown.size(); ++j) {
            if (i != j && LiesAbove(shown[i], shown[j]))
                above.append(j);
        }
        QJsonObject entry = windows[i].toObject();
        entry.insert("above", above);
        windows[i] = entry;
    }
    for (int t = 0; t < tips.size(); ++t) {
        QJsonObject tip = tips[t].toObject();
        tip.insert("owner", int(shown.indexOf(tipOwners[t])));
        tips[t] = tip;
    }
    return QJsonObject{{"windows", windows}, {"tooltips", tips}};
}

QJsonObject CWidgetDump::DescribeWidget(QWidget* widget, int id, int parent)
{
    QJsonObject o;
    o.insert("id", id);
    o.insert("parent", parent);
    o.insert("class", QString::fromLatin1(widget->metaObject()->className()));
    o.insert("name", widget->objectName());
    o.insert("rect", Rect(Global(widget, widget->rect())));
    o.insert("visible", Rect(VisiblePart(widget)));
    // A masked widget (a sector of a round pad) covers only its mask, as rectangles on screen.
    if (!widget->mask().isEmpty()) {
        QJsonArray parts;
        for (const QRect& r : widget->mask())
            parts.append(Rect(Global(widget, r)));
        o.insert("mask", parts);
    }
    o.insert("enabled", widget->isEnabled());
    o.insert("tooltip", widget->toolTip());
    QString kind = QStringLiteral("widget");
    QString text;
    bool cut = false;
    QJsonArray items;

    if (auto* tile = qobject_cast<CPictureToolButton*>(widget)) {
        kind = QStringLiteral("button");
        text = tile->Caption();
        cut = WiderThan(QFontMetrics(CPictureToolButton::CaptionFont()), text, tile->width());
        o.insert("icon", !tile->Image().isEmpty());
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        kind = QStringLiteral("button");
        text = Shown(button->text());
        cut = ButtonCut(button, text);
        const bool icon = !button->icon().isNull();
        o.insert("icon", icon);
        if (text.isEmpty() && !icon)
            o.insert("blank", Blank(button));
        if ((qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) && button->isEnabled()) {
            // Either state must be told from the background, not only the one shown now; a
            // disabled box is greyed on purpose.
            const double unticked = IndicatorContrast(button, false);
            const double ticked = IndicatorContrast(button, true);
            o.insert("indicatorContrast", qMin(unticked, ticked));
            o.insert("indicatorState", ticked < unticked ? QStringLiteral("ticked") : QStringLiteral("unticked"));
            o.insert("radio", qobject_cast<QRadioButton*>(button) != nullptr);
        }
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        kind = QStringLiteral("label");
        cut = LabelCut(label, &text);
        o.insert("picture", !label->pixmap().isNull() || label->movie() != nullptr);
    } else if (auto* painted = qobject_cast<CMyLabel*>(widget)) {
        kind = QStringLiteral("label");
        text = painted->text();
        cut = WiderThan(QFontMetrics(painted->font()), text, painted->width());
    } else if (auto* video = qobject_cast<CVideoWidget*>(widget)) {
        // A video window's notice (why it has no picture) is drawn over the video.
        kind = QStringLiteral("video");
        text = video->Message();
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        kind = QStringLiteral("edit");
        o.insert("placeholder", edit->placeholderText());
        o.insert("fill", Fill(edit));
        cut = PlaceholderCut(edit);
        if (edit->echoMode() == QLineEdit::Normal)
            text = edit->text();
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        kind = QStringLiteral("combo");
        text = combo->currentText();
        QStyleOptionComboBox opt;
        opt.initFrom(combo);
        opt.editable = combo->isEditable();
        opt.frame = combo->hasFrame();
        opt.currentText = text;
        const QRect room = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField,
                                                          combo);
        cut = WiderThan(QFontMetrics(combo->font()), text, room.width());
        o.insert("fill", Fill(combo));
        o.insert("count", combo->count());
        for (int i = 0; i < combo->count(); ++i)
            items.append(combo->itemText(i));
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        kind = QStringLiteral("group");
        text = Shown(group->title());
        cut = WiderThan(QFontMetrics(group->font()), text, group->width() - 8);
    } else if (auto* bar = qobject_cast<QTabBar*>(widget)) {
        kind = QStringLiteral("tabbar");
        QJsonArray tabs;
        const QFontMetrics fm(bar->font());
        for (int i = 0; i < bar->count(); ++i) {
            if (!bar->isTabVisible(i))
                continue;
            const QString tabText = Shown(bar->tabText(i));
            QStyleOptionTab opt;
            opt.initFrom(bar);
            opt.rect = bar->tabRect(i);
            opt.text = bar->tabText(i);
            opt.shape = bar->shape();
            opt.icon = bar->tabIcon(i);
            opt.iconSize = bar->iconSize();
            // A tab's close button takes its room from the title.
            if (const QWidget* button = bar->tabButton(i, QTabBar::RightSide))
                opt.rightButtonSize = button->size();
            if (const QWidget* button = bar->tabButton(i, QTabBar::LeftSide))
                opt.leftButtonSize = button->size();
            const QRect room = bar->style()->subElementRect(QStyle::SE_TabBarTabText, &opt, bar);
            const bool tabCut = WiderThan(
                fm, tabText, qMin(room.width(), opt.rect.width()) - (opt.icon.isNull() ? 0 : opt.iconSize.width()));
            const QString data = bar->tabData(i).toString();
            tabs.append(QJsonObject{{"text", tabText},
                                    {"data", data},
                                    {"tooltip", bar->tabToolTip(i)},
                                    {"rect", Rect(Global(bar, opt.rect))},
                                    {"cut", tabCut},
                                    {"elided", bar->elideMode() != Qt::ElideNone}});
        }
        o.insert("tabs", tabs);
    } else if (auto* menu = qobject_cast<QMenu*>(widget)) {
        kind = QStringLiteral("menu");
        QJsonArray entries;
        for (QAction* action : menu->actions()) {
            if (action->isVisible() && !action->isSeparator()) {
                items.append(Shown(action->text()));
                entries.append(QJsonObject{{"text", Shown(action->text())},
                                           {"enabled", action->isEnabled()},
                                           {"rect", Rect(Global(menu, menu->actionGeometry(action)))}});
            }
        }
        o.insert("entries", entries);
    } else if (auto* header = qobject_cast<QHeaderView*>(widget)) {
        // A header is an item view too: told apart first.
        kind = QStringLiteral("header");
        o.insert("sections", HeaderSections(header));
        if (QAbstractItemModel* model = header->model()) {
            for (int s = 0; s < header->count(); ++s) {
                if (!header->isSectionHidden(s))
                    items.append(model->headerData(s, header->orientation(), Qt::DisplayRole).toString());
            }
        }
    } else if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
        kind = QStringLiteral("view");
        o.insert("entries", ModelEntries(view, &items));
        // How a row too long for the view shows: a name cut in the middle keeps both its ends.
        o.insert("elide",
                 view->textElideMode() == Qt::ElideMiddle     ? QStringLiteral("middle")
                     : view->textElideMode() == Qt::ElideNone ? QStringLiteral("none")
                                                              : QStringLiteral("end"));
        const QJsonArray rows = RowTexts(view);
        if (!rows.isEmpty())
            o.insert("cells", rows);
        const double contrast = ViewIndicatorContrast(view);
        if (contrast >= 0)
            o.insert("indicatorContrast", contrast);
        const QJsonObject cellBoxes = ViewCellBoxes(view);
        if (!cellBoxes.isEmpty())
            o.insert("cellBoxes", cellBoxes);
        o.insert("horizontalBar", view->horizontalScrollBar()->isVisible());
        const QJsonArray columns = ColumnAlignments(view);
        if (!columns.isEmpty())
            o.insert("columns", columns);
        const QJsonArray cut = CutCells(view);
        if (!cut.isEmpty())
            o.insert("cutCells", cut);
    } else if (qobject_cast<QAbstractSlider*>(widget) || qobject_cast<CQuadrixTimeBar*>(widget)) {
        // The playback time bar is dragged and double-clicked as a slider is.
        kind = QStringLiteral("slider");
    } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget)) {
        kind = QStringLiteral("spin");
        o.insert("arrowsBlank", SpinArrowsBlank(spin));
        o.insert("fill", Fill(spin));
    } else if (auto* progress = qobject_cast<QProgressBar*>(widget)) {
        kind = QStringLiteral("progress");
        text = progress->isTextVisible() ? progress->text() : QString();
    }
    o.insert("kind", kind);
    o.insert("text", text);
    o.insert("cut", cut);
    if (!items.isEmpty())
        o.insert("items", items);
    return o;
}
