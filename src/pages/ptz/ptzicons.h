#pragma once

#include <QColor>
#include <QIcon>

// The small glyphs of the PTZ panel's 18x18 buttons, drawn in the skin's text colour so every
// button shows what it does in both skins. A toggle's icon shows its "on" glyph when checked.
class CPtzIcons
{
public:
    enum Glyph {
        Mouse,
        ZoomIn,
        ZoomOut,
        FocusIn,
        FocusOut,
        IrisOpen,
        IrisClose,
        ArrowDown,
        ArrowUp,
        Locate,
        SetPreset,
        Back,
        Save,
        Delete,
        Start,
        Stop,
        List,
        Left,
        Right,
        Record,
        Power,
        AutoFocus,
        Add,
    };
    static QPixmap Draw(Glyph glyph, const QColor& color, int size = 14);
    static QIcon Make(Glyph glyph, const QColor& color);
    // A toggle: off shows `off`, checked shows `on`.
    static QIcon Toggle(Glyph off, Glyph on, const QColor& color);
    // The text colour of the selected skin.
    static QColor SkinColor();
};
