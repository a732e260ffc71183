#include "note/uFmNote.h"
#include "note/uNoteAd.h"

#include "data/uColors.h"
#include "data/uNoteRepository.h"
#include "lang/uLanguageObject.h"
#include "net/uEndpoints.h"
#include "note/uAudioPlayPanel.h"
#include "note/uFmNoteSupport.h"
#include "note/uNoteDeletion.h"
#include "note/uNoteDocking.h"
#include "note/uNoteManager.h"
#include "note/uNoteMenu.h"
#include "note/uNoteText.h"
#include "note/uNoteWidgets.h"
#include "note/uTransRichEdit.h"
#include "platform/gui/uAppIcon.h"
#include "platform/gui/uDesktop.h"
#include "platform/gui/uIdleBackingStore.h"
#include "platform/gui/uSharedAudio.h"
#include "platform/gui/uWindows.h"
#include "platform/uSharedTicker.h"
#include "ui/uFmFont.h"
#include "ui/uFmNoteManager.h"
#include "ui/uFmSetColor.h"
#include "ui/uFmSetTransValue.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSlider>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QUrl>
#include <QUuid>
#include <QWindow>

std::function<void(const QString& url)> TFmNote::OpenUrlHook = [](const QString& url) {
    QDesktopServices::openUrl(QUrl(url));
};

using namespace NoteSupport;

namespace {
constexpr int kBorder = 8;
constexpr int kMinWidth = 120;
constexpr int kMinHeight = 40;
} // namespace

TFmNote::TFmNote(TNoteContextPtr context, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), FContext(OrEmpty(std::move(context))),
      FDocking(std::make_unique<TNoteDocking>(*this)), FMenu(new TNoteMenu(*this)) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    // paintEvent covers every pixel: no background fill before it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setMinimumSize(1, 1);
    resize(220, 100);

    FDocument = new QTextDocument(this);
    FDocument->setDocumentMargin(1);
    FDocument->setIndentWidth(18);
    FDocument->setUndoRedoEnabled(false);
    FFont = QFont(QStringLiteral("Tahoma"));
    FFont.setPointSize(9);
    ApplyFontToDocument();
    connect(FDocument, &QTextDocument::contentsChanged, this, [this] {
        if (IsAutoHeight() == 1 && !FEditor)
            UpdateAutoHeightFromDocument();
        UpdateTitle();
    });

    ApplyTopMost();
    ApplyAutoHeight();
    ApplyListStyle();
    FisUpdatingNote = false;
    FIsShowDesktop = false;
    LayoutEditor();
    // 3.-4.
    // Window lists and screen readers tell notes apart by their first lines; the
    // role tells window managers (and the program's own checks) what they are.
    setWindowTitle(QString::fromLatin1(kNoteWindowTitle));
    setWindowRole(QString::fromLatin1(kNoteWindowRole));
    setFocusPolicy(Qt::StrongFocus);
    // A few dozen kilobytes of icon per note instead of the full set, twice: once
    // as the native window is made (from its window handle, which exists this
    // early only for a native widget; a note is native from then on anyway) and
    // once from the widget.
    setAttribute(Qt::WA_NativeWindow);
    setWindowIcon(SmallAppIcon());
    if (QWindow* w = windowHandle())
        w->setIcon(SmallAppIcon());
    // Most notes sit on the desktop unchanged for days: they keep no copy of their
    // pixels between paints unless someone works in them.
    new TIdleBackingStore(
        this, [this] { return isActiveWindow() || FEditor || FNoteState.contains(nsFocused); },
        [this] { return FisUpdatingNote && isVisible(); });
    if (TNoteManager* windows = NoteWindows(Context()))
        windows->Register(this);
    UpdateLanguage();
    // 6. The one-second work (show-desktop watch, reminder) rides the shared ticker.
    FTicket = TSharedTicker::Instance().Subscribe([this] { Tick(); });
}

TFmNote::~TFmNote() {
    TSharedTicker::Instance().Unsubscribe(FTicket);
    if (FSpinTicket)
        TSpinnerClock::Instance().Unsubscribe(FSpinTicket);
    // A note gone while it was being edited must not hold back every later download.
    if (IsEditing())
        SessionOf(Context()).SetNoteEditing(false);
}

// ---- properties -------------------------------------------------------------

void TFmNote::ShowRecord(const NoteRecord& record) {
    FRecord = record;
    const TNoteItem& i = record.Note;
    SetEditorFont(i.FontName, i.FontSize, i.FontBold == 1);
    SetFontColor(i.FontColor);
    ApplyBgColorIndex();
    ApplyNoteType();
    SetAlpha(i.FmTrans & 0xFF);
    // The strip as stored; showing the window holds it to its edge.
    const NoteDock& d = Dock();
    if (d.Docked) {
        switch (d.Edge) {
        case NoteDocking::kEdgeTop:
            setGeometry(d.StripX, 0, NoteDocking::kStripLength, NoteDocking::kStripThickness);
            break;
        case NoteDocking::kEdgeLeft:
            setGeometry(0, d.StripY, NoteDocking::kStripThickness, NoteDocking::kStripLength);
            break;
        case NoteDocking::kEdgeRight:
            setGeometry(d.StripX, d.StripY, NoteDocking::kStripThickness, NoteDocking::kStripLength);
            break;
        default:
            break;
        }
    }
    ApplyTopMost();
    ApplyAutoHeight();
    SetNoteText(i.NNote);
    SetStoredNote();
    RememberStoredLook();
}

bool TFmNote::Stored(const std::function<bool(NoteRepository&)>& write) {
    NoteRepository* r = notes(Context());
    return !r || write(*r);
}

bool TFmNote::MenuRemoved() const {
    const TNoteDeletion* d = TNoteDeletion::Find(this);
    return d && d->MenuRemoved();
}

void TFmNote::ApplyBgColorIndex() {
    DrawNoteFrame();
}

void TFmNote::ApplyTopMost() {
    const bool on = IsTopMost() == 1;
    if (QWindow* w = windowHandle())
        w->setFlag(Qt::WindowStaysOnTopHint, on);
    else
        setWindowFlag(Qt::WindowStaysOnTopHint, on);
    FMenu->ShowChecks();
}

void TFmNote::ApplyAutoHeight() {
    const bool on = IsAutoHeight() == 1;
    if (FEditor)
        FEditor->SetAutoHeight(on);
    else if (on)
        UpdateAutoHeightFromDocument();
    FMenu->ShowChecks();
}

void TFmNote::ApplyNoteType() {
    if (NoteType() != 1) {
        if (FAudioPanel)
            FAudioPanel->hide();
        return;
    }
    if (!FAudioPanel) {
        FAudioPanel = new TAudioPlayPanel(this, FContext);
        FAudioPanel->imgAudioCtrl->setPixmap(AudioPlayPicture());
        FAudioPanel->UpdateLanguage();
    }
    FAudioPanel->NoteId = NoteId();
    PlaceControls();
    FAudioPanel->show();
}

void TFmNote::SetIsPreviewMode(bool v) {
    FIsPreviewMode = v;
    DrawNoteFrame();
}

void TFmNote::SetAlpha(int alpha) {
    FAlpha = alpha & 0xFF;
    if (FLayered)
        setWindowOpacity(FAlpha / 255.0);
    DrawNoteFrame();
}

void TFmNote::SetLayered(bool on) {
    FLayered = on;
    setWindowOpacity(on ? FAlpha / 255.0 : 1.0);
    DrawNoteFrame();
}

void TFmNote::SetEditorFont(const QString& name, int pointSize, bool bold) {
    FFont = QFont(name);
    if (pointSize > 0)
        FFont.setPointSize(pointSize);
    FFont.setBold(bold);
    ApplyFontToDocument();
    if (FEditor)
        FEditor->setFont(FFont);
    update();
}

void TFmNote::SetFontColor(qint32 color) {
    FFontColor = color & 0xFFFFFF;
    if (FEditor) {
        QPalette p = FEditor->palette();
        p.setColor(QPalette::Text, colorOf(FFontColor));
        FEditor->setPalette(p);
    }
    update();
}

int TFmNote::TextHeight() const {
    return NoteText::TextHeightOf(FFont);
}

void TFmNote::ApplyFontToDocument() {
    FDocument->setDefaultFont(FFont);
    ApplyLineSpacing();
}

// ---- text ------------------------------------------------------------------

void TFmNote::SetNoteText(const QString& text) {
    FShowingHint = !text.isEmpty() && text == blankHint(Context());
    NoteText::SetPlainText(FDocument, text, TextHeight() + NoteText::kLineSpace, FRecord.Note.ShowAsList);
    FScrollY = 0;
    update();
}

void TFmNote::UpdateTitle() {
    QString title = FShowingHint ? QString() : FDocument->firstBlock().text().simplified();
    if (title.size() > kMaxTitleLength)
        title = title.left(kMaxTitleLength - 1) + QChar(0x2026);
    if (title.isEmpty())
        title = QString::fromLatin1(kNoteWindowTitle);
    if (title != windowTitle())
        setWindowTitle(title);
}

void TFmNote::ShowBlankHint() {
    SetNoteText(blankHint(Context()));
}

void TFmNote::SetStoredNote() {
    FRecord.Note.NNote = NoteText();
}

void TFmNote::RememberStoredLook() {
    FRecord.Note.FmTrans = FAlpha;
    FRecord.Note.FontColor = FFontColor;
}

QString TFmNote::NoteText() const {
    // The blank-note hint is a display, never the note's text.
    return FShowingHint ? QString() : NoteText::PlainText(FDocument);
}

void TFmNote::ApplyLineSpacing() {
    NoteText::ApplyLineSpacing(FDocument, TextHeight() + NoteText::kLineSpace);
}

void TFmNote::ApplyListStyle() {
    NoteText::ApplyListStyle(FDocument, FRecord.Note.ShowAsList);
    update();
}

NoteRecord TFmNote::ShownRecord() const {
    NoteRecord r;
    TNoteItem& i = r.Note;
    i.NoteID = NoteId();
    i.NNote = NoteText();
    i.NoteType = FRecord.Note.NoteType;
    i.FmTrans = FAlpha;
    const QPoint place = FHomePlace.value_or(pos());
    i.FmX = place.x();
    i.FmY = place.y();
    i.FmW = width();
    i.FmH = height();
    i.FontColor = FFontColor;
    i.FontSize = FFont.pointSize();
    i.FontName = FFont.family();
    i.FontBold = FFont.bold() ? 1 : 0;
    i.BGColorIdx = FRecord.Note.BGColorIdx;
    i.ShowNote = 1;
    i.IsTopMost = FRecord.Note.IsTopMost;
    i.AutoHeight = FRecord.Note.AutoHeight;
    i.ShowAsList = FRecord.Note.ShowAsList;
    r.Dock = Dock();
    return r;
}

void TFmNote::StartEditRequest(const QPoint& globalPos) {
    const TNoteOptions& o = SettingsOf(Context()).Options();
    if (o.FconfigUserID.isEmpty() || o.FconfigUserName.isEmpty()) {
        EnableMmoNote();
        return;
    }
    if (FisUpdatingNote) {
        EnsureWaitPanel();
        pnlIsUpdating->setGeometry(10, (height() - 35) / 2, width() - 20, 35);
        pnlIsUpdating->show();
        pnlIsUpdating->raise();
        return;
    }
    FLastMousePos = globalPos;
    SetUpdating(true);
    if (Context().RefreshNote)
        Context().RefreshNote(this);
    else
        OnGetOneNoteTerminate();
}

void TFmNote::ShowSyncRefused() {
    FSyncRefused = true;
    setToolTip(lang(Context())->FmNotesyncTooLarge_Hint());
}

void TFmNote::ClearSyncRefused() {
    if (!std::exchange(FSyncRefused, false))
        return;
    setToolTip(QString());
}

void TFmNote::OnGetOneNoteTerminate() {
    SetUpdating(false);
    if (pnlIsUpdating)
        pnlIsUpdating->hide();
    ReloadNote();
    EnableMmoNote();
}

void TFmNote::EnableMmoNote() {
    if (FRecord.Note.NoteType == 1)
        return;
    if (FShowingHint)
        SetNoteText(QString());
    SessionOf(Context()).SetNoteEditing(true);
    if (!FEditor) {
        FEditor = new TTransRichEdit(this);
        FEditor->SetTransparent(true);
        FEditor->setFont(FFont);
        FEditor->ShareDocument(FDocument);
        FEditor->SetAutoHeight(false);
        FEditor->SetOnHeightChange([this](TTransRichEdit*, int& h) { mmoNoteHeightChange(h); });
        FEditor->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(FEditor, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
            if (!MenuRemoved())
                FMenu->Popup()->popup(FEditor->mapToGlobal(p));
        });
        FEditor->installEventFilter(this);
        FEditor->viewport()->installEventFilter(this);
        FEditor->viewport()->setCursor(Qt::IBeamCursor);
        SetFontColor(FFontColor);
        LayoutEditor();
        FEditor->SetAutoHeight(FRecord.Note.AutoHeight == 1);
    }
    FEditor->setEnabled(true);
    FEditor->show();
    FEditor->verticalScrollBar()->setValue(FScrollY);
    FNoteState.include(nsEditing);
    DrawNoteFrame();
    activateWindow();
    FEditor->setFocus();
    // Typing can be undone while the note is edited; an edit session starts with
    // nothing to undo (loading the text is not an edit).
    FDocument->setUndoRedoEnabled(true);
    FRecord.Note.NNote = NoteText();
    if (FLastMousePos == QPoint(0, 0))
        FLastMousePos = QCursor::pos();
    const QPoint local = FEditor->viewport()->mapFromGlobal(FLastMousePos);
    FEditor->setTextCursor(FEditor->cursorForPosition(local));
    FLastMousePos = QPoint(0, 0);
}

void TFmNote::TakeTyping() {
    if (FIsPreviewMode || FRecord.Note.NoteType == 1)
        return;
    raise();
    activateWindow();
    EnableMmoNote();
    if (!FEditor)
        return;
    QTextCursor c = FEditor->textCursor();
    c.movePosition(QTextCursor::End);
    FEditor->setTextCursor(c);
}

void TFmNote::DisableEditor() {
    if (!FEditor)
        return;
    FScrollY = FEditor->verticalScrollBar()->value();
    FDocument->setUndoRedoEnabled(false); // drops this session's undo history
    TTransRichEdit* ed = FEditor;
    FEditor = nullptr;
    ed->hide();
    ed->removeEventFilter(this);
    ed->viewport()->removeEventFilter(this);
    ed->deleteLater();
}

void TFmNote::Deactivated() {
    if (FIsPreviewMode || NoteId().isEmpty())
        return;
    if (FEditor) {
        QTextCursor c = FEditor->textCursor();
        c.setPosition(0);
        FEditor->setTextCursor(c);
    }
    const QString text = NoteText();
    if (text != FRecord.Note.NNote) {
        if (FEditor) {
            // Makes the transparent editor lay its text out and repaint again.
            FEditor->resize(FEditor->width() < width() - 15 ? FEditor->width() + 1 : width() - 20,
                            FEditor->height());
        }
        // Saved only once the store has it: a failed save stays an unsaved edit,
        // which the next save (at the latest at the end of the session) writes as pending.
        const NoteRecord shown = ShownRecord();
        if (Stored([&](NoteRepository& r) { return r.SaveEdit(shown); })) {
            FRecord.Note.NNote = text;
            TookPlace();
        }
    }
    if (text.isEmpty())
        ShowBlankHint();
    DisableEditor();
    FNoteState.exclude(nsEditing);
    DrawNoteFrame();
    SessionOf(Context()).SetNoteEditing(false);
}

void TFmNote::SaveOnEndSession() {
    if (FIsPreviewMode || NoteId().isEmpty())
        return;
    const NoteRecord shown = ShownRecord();
    // An edit that was never saved must still go up: it is pending like any other.
    const bool textChanged = shown.Note.NNote != FRecord.Note.NNote;
    if (Stored([&](NoteRepository& r) { return r.SaveAtSessionEnd(shown, textChanged); })) {
        FRecord.Note.NNote = shown.Note.NNote;
        TookPlace();
    }
}

void TFmNote::SaveAttributes() {
    if (FIsPreviewMode || NoteId().isEmpty())
        return;
    const NoteRecord shown = ShownRecord();
    if (Stored([&](NoteRepository& r) { return r.SaveLook(shown); }))
        TookPlace();
}

// ---- the commands that change the look ------------------------------------

void TFmNote::ToggleTopMost() {
    if (FIsPreviewMode)
        return;
    const int on = IsTopMost() == 1 ? 0 : 1;
    // A failed write leaves the note, and its menu's check mark, as stored.
    if (Stored([&](NoteRepository& r) { return r.SetTopMost(NoteId(), on == 1); }))
        FRecord.Note.IsTopMost = on;
    ApplyTopMost();
}

void TFmNote::ToggleAutoHeight() {
    if (FIsPreviewMode)
        return;
    const int on = IsAutoHeight() == 1 ? 0 : 1;
    if (Stored([&](NoteRepository& r) { return r.SetAutoHeight(NoteId(), on == 1); }))
        FRecord.Note.AutoHeight = on;
    ApplyAutoHeight();
}

void TFmNote::SetListStyle(int tag) {
    if (FIsPreviewMode)
        return;
    const bool stored = Stored([&](NoteRepository& r) { return r.SetShowAsList(NoteId(), tag); });
    if (stored) {
        FRecord.Note.ShowAsList = tag;
        ApplyListStyle();
    }
    if (!stored)
        return;
    const TNoteOptions& o = SettingsOf(Context()).Options();
    if (NoteText().trimmed().isEmpty() && o.FconfigInsertDateAuto && tag > 0)
        SetNoteText(NoteText::FormatDateText(o.FconfigInsertDateFormat, QDateTime::currentDateTime()));
    ApplyListStyle();
    if (FEditor) {
        QTextCursor c = FEditor->textCursor();
        c.setPosition(0);
        FEditor->setTextCursor(c);
    }
}

void TFmNote::SetBgColor(int index) {
    if (FIsPreviewMode)
        return;
    if (Stored([&](NoteRepository& r) { return r.SetBgColorIndex(NoteId(), index); }))
        FRecord.Note.BGColorIdx = index;
    ApplyBgColorIndex();
}

// ---- look -------------------------------------------------------------------

QRect TFmNote::EditorRect() const {
    return QRect(10, 15, width() - 20, height() - 25);
}

void TFmNote::LayoutEditor() {
    FDocument->setTextWidth(qMax(1, width() - 20));
    if (FEditor)
        FEditor->setGeometry(EditorRect());
}

TNoteFrame::TLook TFmNote::FrameLook() const {
    TNoteFrame::TLook look;
    look.ColorIndex = FRecord.Note.BGColorIdx;
    look.Docked = IsDocked();
    look.Edge = Dock().Edge;
    look.Outlined = FNoteState.contains(nsFocused) || FNoteState.contains(nsEditing) || FIsPreviewMode;
    look.Layered = FLayered;
    look.Alpha = FAlpha;
    return look;
}

void TFmNote::DrawNoteFrame() {
    // The picture is worked out once per change, at the next paint; paints in between
    // only replay it.
    FFrame.Invalidate();
    FFrame.UpdateShape(*this, FrameLook());
    update();
}

void TFmNote::paintEvent(QPaintEvent*) {
    QPainter p(this);
    FFrame.Paint(p, Context(), FrameLook(), size());
    if (!FEditor && !IsDocked()) {
        // Nobody edits: the window draws its text itself, clipped to the editor's place.
        p.save();
        const QRect r = EditorRect();
        p.setClipRect(r);
        p.translate(r.topLeft() - QPoint(0, FScrollY));
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.palette.setColor(QPalette::Text, colorOf(FFontColor));
        ctx.clip = QRectF(0, FScrollY, r.width(), r.height());
        ctx.selections = NoteText::LinkMarks(FDocument, ctx.clip);
        FDocument->documentLayout()->draw(&p, ctx);
        NoteText::DrawListMarkers(&p, FDocument, ctx.clip, colorOf(FFontColor));
        p.restore();
    }
    if (FisUpdatingNote)
        p.drawImage(SpinnerRect().topLeft(),
                    UpdatingSpinner::Frame(FFrame.Body(), TSpinnerClock::Instance().Step()));
}

QRect TFmNote::SpinnerRect() const {
    constexpr int s = UpdatingSpinner::kSize;
    if (!IsDocked())
        return QRect(width() - s - 6, 8, s, s);
    if (Dock().Edge == NoteDocking::kEdgeTop)
        return QRect(width() - s - 5, (height() - s) / 2, s, s);
    return QRect((width() - s) / 2, height() - s - 6, s, s);
}

void TFmNote::SetUpdating(bool on) {
    FisUpdatingNote = on;
    TSpinnerClock& clock = TSpinnerClock::Instance();
    if (on && !FSpinTicket) {
        FSpinTicket = clock.Subscribe([this] {
            if (isVisible())
                update(SpinnerRect());
        });
    } else if (!on && FSpinTicket) {
        clock.Unsubscribe(std::exchange(FSpinTicket, 0));
    }
    update(SpinnerRect());
}

void TFmNote::resizeEvent(QResizeEvent*) {
    DrawNoteFrame();
    LayoutEditor();
    PlaceControls();
}

void TFmNote::PlaceControls() {
    if (FAudioPanel)
        FAudioPanel->move(width() - 66 - 10, height() - 28 - 10);
    if (pnlIsUpdating)
        pnlIsUpdating->setGeometry(10, (height() - 35) / 2, width() - 20, 35);
}

void TFmNote::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Its hourly timer runs from the first showing on.
    if (FShowAd)
        EnsureAd();
    if (!FTaskbarSkipped) {
        // The native window exists now and is not mapped yet: the moment to keep it out of task bars.
        FTaskbarSkipped = true;
        SetSkipTaskbar(this);
    }
    // Written each time: a native window made again would have lost it.
    SetWindowRole(this, kNoteWindowRole);
    RememberStoredLook();
    const QRect wa = PrimaryWorkArea();
    if (!SettingsOf(Context()).Options().FconfigAutoHideNote) {
        QPoint pos = this->pos();
        if (pos.x() < 0)
            pos.setX(10);
        if (pos.y() < 0)
            pos.setY(10);
        if (pos.x() + width() > wa.width())
            pos.setX(wa.width() - width() - 10);
        if (pos.y() + height() > wa.height())
            pos.setY(wa.height() - height() - 10);
        // A strip stays on its edge, also where the work area stops short of it.
        if (IsDocked())
            pos = NoteDocking::StripGeometry(Dock().Edge, pos).topLeft();
        if (pos != this->pos())
            move(pos);
    } else if (IsDocked()) {
        setGeometry(NoteDocking::StripGeometry(Dock().Edge, QPoint(Dock().StripX, Dock().StripY)));
    }
    if (FRecord.Note.IsTopMost == 1 && windowHandle())
        windowHandle()->setFlag(Qt::WindowStaysOnTopHint, true);
    DrawNoteFrame();
}

// ---- auto height ------------------------------------------------------------

void TFmNote::UpdateAutoHeightFromDocument() {
    FDocument->setTextWidth(qMax(1, width() - 20));
    int h = NoteText::DisplayLineCount(FDocument) * (TextHeight() + NoteText::kLineSpace);
    if (h == height() - 25)
        return;
    mmoNoteHeightChange(h);
}

void TFmNote::mmoNoteHeightChange(int& newH) {
    if (IsDocked() || FRecord.Note.AutoHeight != 1)
        return;
    const int workHeight = PrimaryWorkArea().height();
    if (newH + 25 <= workHeight) {
        resize(width(), qMax(kMinHeight, newH + 25));
    } else {
        newH = workHeight - 25;
        setGeometry(x(), 0, width(), workHeight);
    }
}

// ---- mouse ------------------------------------------------------------------

int TFmNote::HitBorder(const QPoint& p) const {
    if (IsDocked())
        return 0;
    const int W = width();
    const int H = height();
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

void TFmNote::UpdateCursorShape(const QPoint& p) {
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
    if (cursor().shape() != shape)
        setCursor(shape);
}

QRect TFmNote::ClampedGeometry(QRect r, int edges) const {
    if (IsDocked())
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

void TFmNote::mousePressEvent(QMouseEvent* e) {
    if (IsDocked() && e->button() != Qt::LeftButton)
        return;
    if (e->button() == Qt::RightButton)
        return; // the context menu
    FDragging = true;
    FDragMoved = false;
    FDragEdges = HitBorder(e->position().toPoint());
    FDragStartMouse = e->globalPosition().toPoint();
    FDragStartGeometry = geometry();
    if (IsDocked()) {
        FDocking->PressStarted();
    }
}

void TFmNote::mouseMoveEvent(QMouseEvent* e) {
    if (!FDragging) {
        UpdateCursorShape(e->position().toPoint());
        return;
    }
    const QPoint d = e->globalPosition().toPoint() - FDragStartMouse;
    if (!FDragMoved && d.manhattanLength() < 2)
        return;
    FDragMoved = true;
    if (FDragEdges == 0) {
        const QPoint to = FDragStartGeometry.topLeft() + d;
        // A strip slides along its edge only.
        move(IsDocked() ? NoteDocking::StripGeometry(Dock().Edge, to).topLeft() : to);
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
    setGeometry(ClampedGeometry(r, FDragEdges));
}

void TFmNote::mouseReleaseEvent(QMouseEvent*) {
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
    if (FIsPreviewMode)
        return;
    if (IsDocked()) {
        // Moved or not: a press that leaves the strip where it was is a click.
        DockedDragEnded();
        return;
    }
    if (!moveEnded)
        return;
    if (!SettingsOf(Context()).Options().FconfigAutoHideNote)
        return; // the place reaches the store with the next save
    // Also without movement: a note that already touches an edge docks when let go.
    if (Context().TryDock && Context().TryDock(this))
        return;
    if (!moved)
        return;
    if (Stored([this](NoteRepository& r) { return r.SetPlace(NoteId(), geometry()); }))
        TookPlace();
}

void TFmNote::TookPlace() {
    // A strip's place is its own; the row keeps the place the note opens out to.
    if (IsDocked())
        return;
    const QPoint place = FHomePlace.value_or(pos());
    FRecord.Note.FmX = place.x();
    FRecord.Note.FmY = place.y();
    FRecord.Note.FmW = width();
    FRecord.Note.FmH = height();
}

void TFmNote::MoveAwayFromHome(const QPoint& to) {
    if (!FHomePlace)
        FHomePlace = pos();
    move(to);
}

void TFmNote::ReturnHome() {
    if (!FHomePlace)
        return;
    const QPoint home = *FHomePlace;
    FHomePlace.reset();
    move(home);
}

void TFmNote::DockedDragEnded() {
    if (Context().DockedMoved)
        Context().DockedMoved(this);
}

void TFmNote::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || IsDocked() || FEditor)
        return;
    StartEditRequest(e->globalPosition().toPoint());
}

void TFmNote::wheelEvent(QWheelEvent* e) {
    const int steps = e->angleDelta().y() / 120;
    if (steps == 0 || FEditor)
        return;
    const int pitch = TextHeight() + NoteText::kLineSpace;
    const int maxScroll = qMax(0, int(FDocument->size().height()) - EditorRect().height());
    FScrollY = qBound(0, FScrollY - steps * pitch, maxScroll);
    update();
}

void TFmNote::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    FDocking->MouseEntered();
    FNoteState.include(nsFocused);
    DrawNoteFrame();
}

void TFmNote::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    FDocking->ReleasePreview();
    FNoteState.exclude(nsFocused);
    DrawNoteFrame();
}

void TFmNote::keyPressEvent(QKeyEvent* e) {
    // The menu from the keyboard, at the note's corner: Shift+F10 as on other
    // desktops (the Menu key arrives as a context-menu event of its own).
    if (e->key() == Qt::Key_F10 && e->modifiers() == Qt::ShiftModifier) {
        const QPoint at = mapToGlobal(QPoint(10, 15));
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(10, 15), at);
        contextMenuEvent(&menu);
        return;
    }
    QWidget::keyPressEvent(e);
}

void TFmNote::contextMenuEvent(QContextMenuEvent* e) {
    if (FIsPreviewMode || MenuRemoved())
        return;
    FMenu->Popup()->popup(e->globalPos());
}

// ---- editor events ------------------------------------------------------------

bool TFmNote::eventFilter(QObject* watched, QEvent* e) {
    if (FEditor && watched == FEditor && e->type() == QEvent::KeyRelease) {
        EditorKeyReleased(static_cast<QKeyEvent*>(e)->key());
        return false;
    }
    if (FEditor && watched == FEditor->viewport())
        return EditorMouse(e);
    return QWidget::eventFilter(watched, e);
}

void TFmNote::EditorKeyReleased(int key) {
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return;
    const TNoteOptions& o = SettingsOf(Context()).Options();
    if (!o.FconfigInsertDateAuto || FRecord.Note.ShowAsList == 0 || !FEditor)
        return;
    const QString date = NoteText::FormatDateText(o.FconfigInsertDateFormat, QDateTime::currentDateTime());
    QTextCursor c = FEditor->textCursor();
    const int column = c.positionInBlock();
    if (c.block().text().mid(column, date.size()) == date)
        return;
    c.insertText(date + QLatin1Char(' '));
    FEditor->setTextCursor(c);
}

bool TFmNote::EditorMouse(QEvent* e) {
    if (e->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::LeftButton)
            FEditorPressPos = me->position().toPoint();
        return false;
    }
    if (e->type() != QEvent::MouseButtonRelease)
        return false;
    auto* me = static_cast<QMouseEvent*>(e);
    if (me->button() != Qt::LeftButton ||
        (me->position().toPoint() - FEditorPressPos).manhattanLength() > 3 ||
        FEditor->textCursor().hasSelection())
        return false;
    const QTextCursor at = FEditor->cursorForPosition(me->position().toPoint());
    const QString link = NoteText::LinkAt(at.block().text(), at.positionInBlock());
    if (link.isEmpty())
        return false;
    try {
        const QString site = NotesSiteRoot();
        const QString url = link +
                            (link.contains(QLatin1Char('?')) ? QStringLiteral("&ZuvoClient=")
                                                             : QStringLiteral("?ZuvoClient=")) +
                            site;
        if (OpenUrlHook)
            OpenUrlHook(url);
    } catch (...) {
        // Opening a link never disturbs the note.
    }
    return false;
}

// ---- messages -------------------------------------------------------------------

bool TFmNote::event(QEvent* e) {
    if (e->type() == QEvent::WindowDeactivate)
        Deactivated();
    return QWidget::event(e);
}

void TFmNote::HideNote() {
    hide();
}

void TFmNote::ShowNote() {
    if (!FClosedForExit)
        show();
}

void TFmNote::CloseNote() {
    // Hidden, not destroyed: the shutdown still asks this window to save.
    FClosedForExit = true;
    hide();
}

void TFmNote::UpdateAd() {
    if (FShowAd)
        EnsureAd()->UpdateAd(true);
}

void TFmNote::CheckNoteExists() {
    if (Context().CheckExists && !FIsPreviewMode)
        Context().CheckExists(this);
}

void TFmNote::ResetAudioControls() {
    if (FAudioPanel)
        FAudioPanel->ResetAudioCtrl();
}

TNoteAd* TFmNote::EnsureAd() {
    // Only the note that shows the advertisement line needs it; the others' would
    // stay hidden and empty.
    if (!FAd)
        FAd = new TNoteAd(this, [this] {
            // A preview never asks for a new entry itself.
            if (!FIsPreviewMode)
                UpdateAd();
        });
    return FAd;
}

void TFmNote::EnsureWaitPanel() {
    if (pnlIsUpdating)
        return;
    // Made on first need: only a note the user tries to edit while it is refreshed shows it.
    pnlIsUpdating = new QLabel(lang(Context())->FmNotepnlIsUpdating_Caption(), this);
    pnlIsUpdating->setAlignment(Qt::AlignCenter);
    pnlIsUpdating->setAutoFillBackground(true);
    pnlIsUpdating->setFrameShape(QFrame::Panel);
    pnlIsUpdating->setGeometry(10, (height() - 35) / 2, width() - 20, 35);
    pnlIsUpdating->hide();
}

void TFmNote::UpdateLanguage() {
    const TLanguageObject* l = lang(Context());
    if (pnlIsUpdating)
        pnlIsUpdating->setText(l->FmNotepnlIsUpdating_Caption());
    if (FAudioPanel)
        FAudioPanel->UpdateLanguage();
    FMenu->UpdateLanguage();
}

void TFmNote::SetTransparency(TLookStep step, int alpha) {
    if (FIsPreviewMode)
        return;
    // Only the low byte is an alpha: the rest must not reach the store or the server.
    alpha &= 0xFF;
    switch (step) {
    case TLookStep::Preview:
        SetAlpha(alpha);
        break;
    case TLookStep::Revert:
        SetAlpha(FRecord.Note.FmTrans);
        break;
    case TLookStep::Commit:
        // A failed write leaves the note as stored.
        if (Stored([&](NoteRepository& r) { return r.SetTransparency(NoteId(), alpha); }))
            FRecord.Note.FmTrans = alpha;
        SetAlpha(FRecord.Note.FmTrans);
        break;
    default:
        // A step no dialog sends changes nothing.
        break;
    }
}

void TFmNote::SetTextColor(TLookStep step, qint32 color) {
    if (FIsPreviewMode)
        return;
    switch (step) {
    case TLookStep::Preview:
        SetFontColor(color);
        break;
    case TLookStep::Revert:
        SetFontColor(FRecord.Note.FontColor);
        break;
    case TLookStep::Commit:
        if (Stored([&](NoteRepository& r) { return r.SetFontColor(NoteId(), color); }))
            FRecord.Note.FontColor = color;
        SetFontColor(FRecord.Note.FontColor);
        break;
    default:
        break;
    }
}

void TFmNote::SetNoteFont(const TFontInfo& font) {
    if (FIsPreviewMode)
        return;
    const int size = font.FontSize > 0 ? font.FontSize : FFont.pointSize();
    if (!Stored([&](NoteRepository& r) { return r.SetFont(NoteId(), font.FontName, size, font.FontBold); }))
        return;
    SetEditorFont(font.FontName, size, font.FontBold);
    ApplyLineSpacing();
    FRecord.Note.FontName = font.FontName;
    FRecord.Note.FontSize = FFont.pointSize();
    FRecord.Note.FontBold = font.FontBold ? 1 : 0;
}

void TFmNote::ReloadNote() {
    NoteRepository* repo = notes(Context());
    const std::optional<NoteRecord> row = repo ? repo->Find(NoteId()) : std::nullopt;
    if (!row)
        return;
    const TNoteItem& r = row->Note;
    if (FEditor && NoteText() != FRecord.Note.NNote) {
        // The user is typing: the typing stays and wins when the editor closes,
        // where it goes up as any edit does; only the stored copy follows the row.
        FRecord.Note.NNote = r.NNote;
    } else {
        SetNoteText(r.NNote);
        FRecord.Note.NNote = NoteText();
        if (FEditor) {
            // Nothing typed yet: the editor shows the new text, with no way to undo into the old one.
            FDocument->setUndoRedoEnabled(false);
            FDocument->setUndoRedoEnabled(true);
        }
    }
    // The face follows the row; auto height, the kind of note and the docking are this window's.
    TNoteItem& own = FRecord.Note;
    own.FontName = r.FontName;
    own.FontSize = r.FontSize;
    own.BGColorIdx = r.BGColorIdx;
    own.IsTopMost = r.IsTopMost;
    own.ShowAsList = r.ShowAsList;
    own.AlertType = r.AlertType;
    own.AlertValue1 = r.AlertValue1;
    own.AlertValue2 = r.AlertValue2;
    own.AlertValue3 = r.AlertValue3;
    FRecord.Pending = row->Pending;
    FRecord.Rev = row->Rev;
    SetEditorFont(r.FontName, r.FontSize, FFont.bold());
    SetFontColor(r.FontColor);
    ApplyBgColorIndex();
    ApplyTopMost();
    ApplyListStyle();
    SetAlpha(r.FmTrans & 0xFF);
    RememberStoredLook();
    if (Context().ApplyReminder)
        Context().ApplyReminder(this, r.AlertType, r.AlertValue1, r.AlertValue2, r.AlertValue3);
    // An open editor never shows the hint: what is typed into it would be taken for the hint.
    if (!FEditor && (FShowingHint || NoteText().isEmpty()))
        ShowBlankHint();
    update();
}

void TFmNote::FullScreenAppChanged(bool opened) {
    if (FRecord.Note.IsTopMost != 1)
        return;
    if (opened)
        hide();
    else if (!FClosedForExit)
        show();
}

void TFmNote::UpdatingBegin() {
    if (FIsPreviewMode)
        return;
    SetUpdating(true);
}

void TFmNote::UpdatingEnd() {
    if (FIsPreviewMode)
        return;
    SetUpdating(false);
    if (pnlIsUpdating)
        pnlIsUpdating->hide();
}

// ---- the one-second work ----------------------------------------------------------

void TFmNote::Tick() {
    // A preview fires no reminders.
    if (Context().Tick && !FIsPreviewMode)
        Context().Tick(this);
    if (FRecord.Note.IsTopMost == 1 || !isVisible())
        return;
    const bool desktop = DesktopInFront();
    if (desktop && !FIsShowDesktop) {
        if (QWindow* w = windowHandle())
            w->setFlag(Qt::WindowStaysOnTopHint, true);
        FIsShowDesktop = true;
    } else if (!desktop && FIsShowDesktop) {
        if (QWindow* w = windowHandle()) {
            w->setFlag(Qt::WindowStaysOnTopHint, false);
            w->lower();
            w->raise();
        }
        FIsShowDesktop = false;
    }
}
