#include "note/uNoteMover.h"

#include "data/uNoteRepository.h"
#include "note/uFmNote.h"
#include "note/uFmNoteSupport.h"
#include "note/uNoteDocking.h"

#include <QMouseEvent>

using namespace NoteSupport;

namespace {
constexpr int kBorder = 8;
constexpr int kMinWidth = 120;
constexpr int kMinHeight = 40;
enum : int { kLeft = 1, kTop = 2, kRight = 4, kBottom = 8 };
} // namespace

TNoteMover::TNoteMover(TFmNote& note) : FNote(note) {
    FNote.installEventFilter(this);
}

bool TNoteMover::eventFilter(QObject* watched, QEvent* e) {
    if (watched != &FNote)
        return false;
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        Pressed(*static_cast<QMouseEvent*>(e));
        return true;
    case QEvent::MouseMove:
        Moved(*static_cast<QMouseEvent*>(e));
        return true;
    case QEvent::MouseButtonRelease:
        Released();
        return true;
    default:
        return false;
    }
}

int TNoteMover::HitBorder(const QPoint& p) const {
    if (FNote.IsDocked())
        return 0;
    const int W = FNote.width();
    const int H = FNote.height();
    int edges = 0;
    if (p.x() > W - kBorder)
        edges |= kRight;
    else if (p.x() < kBorder)
        edges |= kLeft;
    if (p.y() < kBorder)
        edges |= kTop;
    else if (p.y() > H - kBorder)
        edges |= kBottom;
    return edges;
}

void TNoteMover::UpdateCursorShape(const QPoint& p) {
    const int e = HitBorder(p);
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (e == (kLeft | kTop) || e == (kRight | kBottom))
        shape = Qt::SizeFDiagCursor;
    else if (e == (kRight | kTop) || e == (kLeft | kBottom))
        shape = Qt::SizeBDiagCursor;
    else if (e & (kLeft | kRight))
        shape = Qt::SizeHorCursor;
    else if (e & (kTop | kBottom))
        shape = Qt::SizeVerCursor;
    if (FNote.cursor().shape() != shape)
        FNote.setCursor(shape);
}

QRect TNoteMover::ClampedGeometry(QRect r, int edges) const {
    if (FNote.IsDocked())
        return r;
    if (r.width() < kMinWidth) {
        if (edges & kLeft)
            r.setLeft(r.right() - kMinWidth + 1);
        else
            r.setWidth(kMinWidth);
    }
    if (r.height() < kMinHeight) {
        if (edges & kTop)
            r.setTop(r.bottom() - kMinHeight + 1);
        else
            r.setHeight(kMinHeight);
    }
    return r;
}

void TNoteMover::Pressed(const QMouseEvent& e) {
    const bool docked = FNote.IsDocked();
    if (docked && e.button() != Qt::LeftButton)
        return;
    if (e.button() == Qt::RightButton)
        return; // the context menu
    FDragging = true;
    FDragMoved = false;
    FDragEdges = HitBorder(e.position().toPoint());
    FDragStartMouse = e.globalPosition().toPoint();
    FDragStartGeometry = FNote.geometry();
    if (docked)
        FNote.Docking().PressStarted();
}

void TNoteMover::Moved(const QMouseEvent& e) {
    if (!FDragging) {
        UpdateCursorShape(e.position().toPoint());
        return;
    }
    const QPoint d = e.globalPosition().toPoint() - FDragStartMouse;
    if (!FDragMoved && d.manhattanLength() < 2)
        return;
    FDragMoved = true;
    if (FDragEdges == 0) {
        const QPoint to = FDragStartGeometry.topLeft() + d;
        // A strip slides along its edge only.
        FNote.move(FNote.IsDocked() ? NoteDocking::StripGeometry(FNote.Record().Dock.Edge, to).topLeft()
                                    : to);
        return;
    }
    QRect r = FDragStartGeometry;
    if (FDragEdges & kLeft)
        r.setLeft(r.left() + d.x());
    if (FDragEdges & kRight)
        r.setRight(r.right() + d.x());
    if (FDragEdges & kTop)
        r.setTop(r.top() + d.y());
    if (FDragEdges & kBottom)
        r.setBottom(r.bottom() + d.y());
    FNote.setGeometry(ClampedGeometry(r, FDragEdges));
}

void TNoteMover::Released() {
    if (!FDragging)
        return;
    // A press on the face is a move, moved or not; one on the border is a resize.
    const bool moveEnded = FDragEdges == 0;
    const bool moved = FDragMoved && moveEnded;
    // Put there by the user: wherever the program had moved it from no longer counts.
    if (FDragMoved)
        FHomePlace.reset();
    FDragging = false;
    FDragMoved = false;
    if (FNote.IsPreviewMode())
        return;
    const TNoteContext& context = FNote.Context();
    if (FNote.IsDocked()) {
        // Moved or not: a press that leaves the strip where it was is a click.
        if (context.DockedMoved)
            context.DockedMoved(&FNote);
        return;
    }
    if (!moveEnded)
        return;
    if (!SettingsOf(FNote.Context()).Options().FconfigAutoHideNote)
        return; // the place reaches the store with the next save
    // Also without movement: a note that already touches an edge docks when let go.
    if (context.TryDock && context.TryDock(&FNote))
        return;
    if (!moved)
        return;
    if (Stored(context, [this](NoteRepository& r) { return r.SetPlace(FNote.NoteId(), FNote.geometry()); }))
        FNote.TookPlace();
}

void TNoteMover::MoveAwayFromHome(const QPoint& to) {
    if (!FHomePlace)
        FHomePlace = FNote.pos();
    FNote.move(to);
}

void TNoteMover::ReturnHome() {
    if (!FHomePlace)
        return;
    const QPoint home = *FHomePlace;
    FHomePlace.reset();
    FNote.move(home);
}
