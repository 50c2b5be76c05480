#pragma once

#include "quadrixtypes.h"

#include <QToolButton>

// A tool-bar button of the grid. It shows its check but never changes it on a click: the page
// that hears the click decides (and calls setBtnCheck).
class CQuadrixButton : public QToolButton
{
    Q_OBJECT

public:
    // `picture` names the skin's "/Quadrix/<picture>.png"; the text shows when it is missing.
    CQuadrixButton(Btn_type_EX type, const QString& picture, const QString& key, QWidget* parent);

    Btn_type_EX Type() const { return m_type; }

    // Shows the picture in its colours only while checked, a grey copy of it otherwise (on or
    // off): the record dot is red only while a recording runs.
    void ColourOnlyWhenChecked();

    // Frame drawn around a checked button: the pictures are the same in both states, so the
    // state must show in the button itself.
    static QColor CheckedFrame();

protected:
    void nextCheckState() override {}
    void paintEvent(QPaintEvent* event) override;

private:
    Btn_type_EX m_type;
    QString m_picture; // the skin's picture file, empty when it is missing
};
