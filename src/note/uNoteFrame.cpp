#include "note/uNoteFrame.h"

#include "data/uColors.h"
#include "note/uFmNoteSupport.h"

#include <QPainter>
#include <QRegion>
#include <QWidget>

using namespace NoteSupport;

int TNoteFrame::BorderStep(bool layered, int alpha) {
    int e = 5;
    if (layered) {
        if (alpha >= 150 && alpha <= 200)
            e = 6;
        if (alpha >= 100 && alpha <= 150)
            e = 7;
        if (alpha >= 0 && alpha <= 100)
            e = 8;
    }
    return e;
}

void TNoteFrame::UpdateShape(QWidget& window, const TLook& look) {
    const int W = window.width();
    const int H = window.height();
    const QRect key(look.Docked ? look.Edge : -1, 0, W, H);
    if (key == FShapeKey)
        return;
    FShapeKey = key;
    if (!look.Docked) {
        window.setMask(roundRectRegion(QRect(0, 0, W, H)));
        return;
    }
    // The side that touches the screen edge is squared off.
    QRegion strip = roundRectRegion(QRect(1, 1, 15, 59));
    if (look.Edge == 0)
        strip = roundRectRegion(QRect(1, 1, 15, 59)) | QRegion(1, 1, 9, 59);
    else if (look.Edge == 1)
        strip = roundRectRegion(QRect(1, 1, 59, 15)) | QRegion(1, 1, 59, 9);
    else if (look.Edge == 2)
        strip = roundRectRegion(QRect(1, 1, 15, 59)) | QRegion(7, 1, 9, 59);
    window.setMask(strip);
}

void TNoteFrame::Build(const TNoteContext& context, const TLook& look, QSize size) {
    const int i = safeIndex(look.ColorIndex);
    FCache.Size = size;
    FCache.Docked = look.Docked;
    FCache.Body = colorOf(bodyColor(context, i));
    FCache.Title = colorOf(titleColor(context, i));
    FCache.BorderCount = 0;
    if (!look.Docked && look.Outlined) {
        const int e = BorderStep(look.Layered, look.Alpha);
        for (int n = 8; n >= 0; --n)
            FCache.Border[FCache.BorderCount++] = colorOf(LightenColor(bodyColor(context, i), n * e));
    }
    FCache.Valid = true;
}

void TNoteFrame::Paint(QPainter& p, const TNoteContext& context, const TLook& look, QSize size) {
    if (!FCache.Valid || FCache.Size != size)
        Build(context, look, size);
    const int W = FCache.Size.width();
    const int H = FCache.Size.height();
    if (FCache.Docked) {
        p.fillRect(0, 0, W, H, FCache.Body);
        return;
    }
    p.fillRect(0, 0, W, H, Qt::black);
    p.fillRect(0, 0, W, 20, FCache.Title);
    p.fillRect(0, 20, W, H - 20, FCache.Body);
    // Nine one-pixel outlines, lightest outside, the outermost with rounded corners.
    QRect r(0, 0, W, H);
    p.setBrush(FCache.Body);
    for (int k = 0; k < FCache.BorderCount; ++k) {
        r.adjust(1, 1, -1, -1);
        p.setPen(FCache.Border[k]);
        const QRect outline = r.adjusted(0, 0, -1, -1);
        if (k == 0)
            p.drawRoundedRect(outline, 3, 3);
        else
            p.drawRect(outline);
    }
}
