#pragma once
// One sticky note: a borderless, semi-transparent tool window showing one note's
// text over its colour. While nobody edits it, the window paints its text itself
// from its document; the editor (TTransRichEdit) exists only while the text is
// open for editing, so a thousand idle notes carry no thousand editors.

#include "data/uNoteRecord.h"
#include "note/uAppCommand.h"
#include "note/uNoteFrame.h"
#include "platform/gui/uNoteContext.h"
#include "ui/uNoteLook.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QPainter;
class QTextDocument;
class QLabel;
class TTransRichEdit;
class TAudioPlayPanel;
class TNoteAd;
class NoteRepository;
class TNoteDeletion;
class TNoteDocking;
class TNoteMenu;

class TFmNote : public QWidget, public TNoteLook {
    Q_OBJECT
public:
    explicit TFmNote(TNoteContextPtr context = nullptr, QWidget* parent = nullptr);
    ~TFmNote() override;

    // What this window asks of the program; notes it makes share it.
    [[nodiscard]] const TNoteContextPtr& ContextPtr() const { return FContext; }
    [[nodiscard]] const TNoteContext& Context() const { return *FContext; }

    // Opens web addresses; tests replace it.
    static std::function<void(const QString& url)> OpenUrlHook;

    // The note as this window last read or wrote it. Alpha and text colour are
    // the ones a cancelled look dialog returns to; the place is the undocked one
    // (the window's geometry is where it is now); pending and revision are as read.
    [[nodiscard]] const NoteRecord& Record() const { return FRecord; }
    [[nodiscard]] const QString& NoteId() const { return FRecord.Note.NoteID; }
    [[nodiscard]] const NoteDock& Dock() const { return FRecord.Dock; }
    [[nodiscard]] bool IsDocked() const { return FRecord.Dock.Docked; }
    // The docking as the store has just taken it (the window's place is the caller's).
    void StoredDock(const NoteDock& dock) { FRecord.Dock = dock; }
    // Shows a record read from the store (or just inserted there) in full: text,
    // look, docking; a docked record puts the window on its strip. The window's
    // undocked place is the caller's.
    void ShowRecord(const NoteRecord& record);

    // The note that carries the advertisement line (the first one at start-up).
    [[nodiscard]] bool ShowsAd() const { return FShowAd; }
    void SetShowAd(bool on) { FShowAd = on; }

    [[nodiscard]] int BgColorIndex() const { return FRecord.Note.BGColorIdx; }
    [[nodiscard]] int IsTopMost() const { return FRecord.Note.IsTopMost; }
    [[nodiscard]] int IsAutoHeight() const { return FRecord.Note.AutoHeight; }
    [[nodiscard]] int ShowAsList() const { return FRecord.Note.ShowAsList; }
    [[nodiscard]] int NoteType() const { return FRecord.Note.NoteType; }
    [[nodiscard]] bool IsPreviewMode() const { return FIsPreviewMode; }
    void SetIsPreviewMode(bool v);

    // A note counting down to its removal has no context menu.
    [[nodiscard]] bool MenuRemoved() const;
    // The part that owns docking (the deletion part is made on first need).
    [[nodiscard]] TNoteDocking& Docking() { return *FDocking; }
    [[nodiscard]] const TNoteDocking& Docking() const { return *FDocking; }

    // Per-window alpha (0..255); layered transparency on or off.
    [[nodiscard]] int Alpha() const { return FAlpha; }
    void SetAlpha(int alpha);
    [[nodiscard]] bool Layered() const { return FLayered; }
    void SetLayered(bool on);

    // The editor's font and text colour (0x00BBGGRR).
    [[nodiscard]] QFont EditorFont() const { return FFont; }
    void SetEditorFont(const QString& name, int pointSize, bool bold);
    [[nodiscard]] qint32 FontColor() const { return FFontColor; }
    void SetFontColor(qint32 color);
    [[nodiscard]] int TextHeight() const;

    // Text.
    void SetNoteText(const QString& text);
    [[nodiscard]] QString NoteText() const;
    [[nodiscard]] const QString& StoredNote() const { return FRecord.Note.NNote; }
    // The store has taken the text shown.
    void SetStoredNote();
    // The look shown becomes the look as stored: what a cancelled dialog returns to.
    void RememberStoredLook();
    [[nodiscard]] bool ShowsBlankHint() const { return FShowingHint; }
    [[nodiscard]] QTextDocument* Document() const { return FDocument; }
    void EnableMmoNote();
    // A note just made: in front, editing, the caret after its text, so that the
    // first key typed lands in it.
    void TakeTyping();
    [[nodiscard]] bool IsEditing() const { return FNoteState.contains(nsEditing); }
    void ApplyLineSpacing();
    void ApplyListStyle();
    // The note as this window shows it (its reminder is the schedule's, not part of it).
    [[nodiscard]] NoteRecord ShownRecord() const;
    void OnGetOneNoteTerminate();
    // The window's title: the note's first line (the program's name while it has none).
    void UpdateTitle();
    static constexpr int kMaxTitleLength = 60;

    // Look.
    void DrawNoteFrame();
    void LayoutEditor();
    [[nodiscard]] QRect EditorRect() const;

    // Placement by the program rather than the user: a note whose place no
    // screen shows is put on one, and remembers the place it came from (its home
    // place), which stays the stored one. It goes home when a screen shows that
    // place again; the user's own move makes the new place its home.
    void MoveAwayFromHome(const QPoint& to);
    void ReturnHome();
    [[nodiscard]] const std::optional<QPoint>& HomePlace() const { return FHomePlace; }

    // The session ends (log-off, shutdown signal): text and look go to the store.
    void SaveOnEndSession();

    // ---- what the program asks of a note window ----
    // The look dialogs' changes (TNoteLook); a preview ignores them.
    void SetTransparency(TLookStep step, int alpha) override; // was WM_USER + 10
    void SetTextColor(TLookStep step, qint32 color) override; // was WM_USER + 50
    void SetNoteFont(const TFontInfo& font) override;         // was WM_USER + 60
    // Place, size, alpha and font to the store (no text); a preview and a
    // window without a note save nothing.
    void SaveAttributes(); // was WM_USER + 20
    void HideNote();       // was WM_USER + 30
    // The note as the store now has it; typing under way stays.
    void ReloadNote(); // was WM_USER + 40
    // All texts from the language table.
    void UpdateLanguage(); // was WM_USER + 70
    // A new random advertisement line, for the window that shows them.
    void UpdateAd(); // was WM_USER + 80
    // The note's row is gone: the removal countdown starts.
    void CheckNoteExists(); // was WM_USER + 90
    // A program covering the whole screen became active (opened) or stopped being
    // so: a topmost note hides, and shows again.
    void FullScreenAppChanged(bool opened); // was WM_USER + 100, ABN_FULLSCREENAPP
    // A download of all notes starts and ends.
    void UpdatingBegin(); // was WM_USER + 110
    void UpdatingEnd();   // was WM_USER + 111
    // Another window started playing: the audio control goes back to idle.
    void ResetAudioControls(); // was WM_USER + 120
    // The program exits: hidden, not destroyed, so the shutdown still saves it.
    void CloseNote(); // was WM_USER + 130
    // Shown again, unless closed for the exit.
    void ShowNote(); // was WM_USER + 140

    // The context menu and its commands.
    [[nodiscard]] TNoteMenu& Menu() const { return *FMenu; }
    // The commands that change the note's own look: the store first, then the window.
    void ToggleTopMost();
    void ToggleAutoHeight();
    void SetListStyle(int tag);
    void SetBgColor(int index);

    // The editor, only while editing; the audio control, of audio notes only.
    [[nodiscard]] TTransRichEdit* Editor() const { return FEditor; }
    [[nodiscard]] TAudioPlayPanel* AudioPanel() const { return FAudioPanel; }
    // A download or a refresh of this note is under way.
    [[nodiscard]] bool IsUpdating() const { return FisUpdatingNote; }
    // The server refused to store this note (it is too long): its hint says so
    // until the note goes up again.
    void ShowSyncRefused();
    void ClearSyncRefused();
    [[nodiscard]] bool SyncRefused() const { return FSyncRefused; }

signals:
    // Commands whose windows are built elsewhere; the main window connects them.
    void CommandRequested(TAppCommand command);

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    TNoteContextPtr FContext;
    NoteRecord FRecord;
    std::unique_ptr<TNoteDocking> FDocking;
    TNoteMenu* FMenu;
    // The store first: true once it took the write (or there is no store to ask).
    bool Stored(const std::function<bool(NoteRepository&)>& write);
    // The store took the window's place (written only while undocked).
    void TookPlace();
    void ApplyBgColorIndex();
    void ApplyTopMost();
    void ApplyAutoHeight();
    void ApplyNoteType();
    // The spinner shows (and turns) while this note or all notes are refreshed.
    void SetUpdating(bool on);
    [[nodiscard]] QRect SpinnerRect() const;
    void EnsureWaitPanel();
    void PlaceControls();
    void Deactivated();
    void StartEditRequest(const QPoint& globalPos);
    void DisableEditor();
    void ShowBlankHint();
    void UpdateAutoHeightFromDocument();
    void mmoNoteHeightChange(int& newH);
    void ApplyFontToDocument();
    void EditorKeyReleased(int key);
    bool EditorMouse(QEvent* e);
    void Tick();
    void DockedDragEnded();
    [[nodiscard]] int HitBorder(const QPoint& p) const;
    void UpdateCursorShape(const QPoint& p);
    [[nodiscard]] QRect ClampedGeometry(QRect r, int edges) const;
    [[nodiscard]] TNoteFrame::TLook FrameLook() const;

    TNoteState FNoteState;
    TTransRichEdit* FEditor = nullptr;
    TAudioPlayPanel* FAudioPanel = nullptr;
    bool FShowAd = false;
    QPoint FLastMousePos;
    bool FisUpdatingNote = false;
    bool FIsShowDesktop = false;
    QLabel* pnlIsUpdating = nullptr;
    bool FSyncRefused = false;
    quint64 FSpinTicket = 0;
    // The advertisement line (kept hidden by the layout) and its hourly timer,
    // made for the note that shows it.
    TNoteAd* FAd = nullptr;
    TNoteAd* EnsureAd();
    QTextDocument* FDocument = nullptr;
    TNoteFrame FFrame;
    bool FTaskbarSkipped = false;
    QFont FFont;
    qint32 FFontColor = 0;
    int FAlpha = 255;
    bool FLayered = false;
    bool FIsPreviewMode = false;
    bool FShowingHint = false;
    bool FClosedForExit = false;
    int FScrollY = 0;
    quint64 FTicket = 0;

    // Hand-made move and resize: which edges follow the mouse (none = move).
    enum : int { kLeft = 1, kTop = 2, kRight = 4, kBottom = 8 };
    bool FDragging = false;
    int FDragEdges = 0;
    bool FDragMoved = false;
    QPoint FDragStartMouse;
    QRect FDragStartGeometry;
    std::optional<QPoint> FHomePlace;
    QPoint FEditorPressPos;
};

// Palette texts and names, by colour index.
[[nodiscard]] const char* NotePaletteText(int index);
[[nodiscard]] QString NotePaletteName(int index, bool chinese);
