#pragma once
// A note window's painted background: the title band, the body and, around a
// note that has the focus or is edited, nine outlines lightening outwards; a
// docked note is a plain strip. The colours are worked out once per change and
// only replayed on paint. The frame also gives the window its shape.

#include <QColor>
#include <QRect>
#include <QSize>

class QPainter;
class QWidget;
struct TNoteContext;

class TNoteFrame {
public:
    // What the picture depends on besides the window's size.
    struct TLook {
        int ColorIndex = 0;
        bool Docked = false;
        int Edge = 0;
        // Focused, edited or a preview: the outlines show.
        bool Outlined = false;
        bool Layered = false;
        int Alpha = 255;
    };

    // How much lighter each outline is than the next one in: more for a more
    // transparent window, so the outlines stay visible.
    [[nodiscard]] static int BorderStep(bool layered, int alpha);

    // The next paint works the picture out again.
    void Invalidate() { FCache.Valid = false; }
    // Rounded corners, or a strip squared off on the side that touches its
    // screen edge; set only when the size, the docking or the edge changed.
    void UpdateShape(QWidget& window, const TLook& look);
    // Paints the background at the window's size.
    void Paint(QPainter& p, const TNoteContext& context, const TLook& look, QSize size);
    // The body colour as last painted (the spinner is drawn over it).
    [[nodiscard]] QColor Body() const { return FCache.Body; }

private:
    void Build(const TNoteContext& context, const TLook& look, QSize size);

    struct TCache {
        bool Valid = false;
        bool Docked = false;
        QSize Size;
        QColor Body;
        QColor Title;
        QColor Border[9];
        int BorderCount = 0;
    } FCache;
    QRect FShapeKey;
};
