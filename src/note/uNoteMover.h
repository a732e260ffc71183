#pragma once
// A note window's hand-made move and resize (it has no frame of its own): a press
// on the border resizes by the edges under it, one on the face moves the note,
// a strip slides along its edge. Also where the program put a note that no screen
// showed, and the place it goes back to when one does.

#include <QObject>
#include <QPoint>
#include <QRect>
#include <optional>

class QMouseEvent;
class TFmNote;

class TNoteMover : public QObject {
    Q_OBJECT
public:
    explicit TNoteMover(TFmNote& note);

    // Placement by the program rather than the user: a note whose place no
    // screen shows is put on one, and remembers the place it came from (its home
    // place), which stays the stored one. It goes home when a screen shows that
    // place again; the user's own move makes the new place its home.
    void MoveAwayFromHome(const QPoint& to);
    void ReturnHome();
    [[nodiscard]] const std::optional<QPoint>& HomePlace() const { return FHomePlace; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Which edges a press at p takes hold of (none: the face).
    [[nodiscard]] int HitBorder(const QPoint& p) const;
    void UpdateCursorShape(const QPoint& p);
    [[nodiscard]] QRect ClampedGeometry(QRect r, int edges) const;
    void Pressed(const QMouseEvent& e);
    void Moved(const QMouseEvent& e);
    void Released();

    TFmNote& FNote;
    bool FDragging = false;
    int FDragEdges = 0;
    bool FDragMoved = false;
    QPoint FDragStartMouse;
    QRect FDragStartGeometry;
    std::optional<QPoint> FHomePlace;
};
