#pragma once
// One sticky note: a borderless, semi-transparent tool window showing one note's
// text over its colour. While nobody edits it, the window paints its text itself
// from its document; the editor (TTransRichEdit) exists only while the text is
// open for editing, so a thousand idle notes carry no thousand editors.

#include "base/uNoteContext.h"
#include "data/uNoteRecord.h"
#include "note/uAppCommand.h"
#include "note/uNoteFrame.h"

#include <QWidget>
#include <memory>

class TAudioPlayPanel;
class TNoteAdLine;
class TNoteAppearance;
class TNoteDocking;
class TNoteEditing;
class TNoteMenu;
class TNoteMover;
class TNoteTextView;
class TNoteUpdating;

class TFmNote : public QWidget {
    Q_OBJECT
public:
    explicit TFmNote(TNoteContextPtr context = nullptr, QWidget* parent = nullptr);
    ~TFmNote() override;

    // What this window asks of the program; notes it makes share it.
    [[nodiscard]] const TNoteContextPtr& ContextPtr() const { return FContext; }
    [[nodiscard]] const TNoteContext& Context() const { return *FContext; }

    // The note as this window last read or wrote it. Alpha and text colour are
    // the ones a cancelled look dialog returns to; the place is the undocked one
    // (the window's geometry is where it is now); pending and revision are as read.
    [[nodiscard]] const NoteRecord& Record() const { return FRecord; }
    [[nodiscard]] const QString& NoteId() const { return FRecord.Note.NoteID; }
    [[nodiscard]] bool IsDocked() const { return FRecord.Dock.Docked; }
    // The docking as the store has just taken it (the window's place is the caller's).
    void StoredDock(const NoteDock& dock) { FRecord.Dock = dock; }
    // Shows a record read from the store (or just inserted there) in full: text,
    // look, docking; a docked record puts the window on its strip. The window's
    // undocked place is the caller's.
    void ShowRecord(const NoteRecord& record);
    // The note as this window shows it (its reminder is the schedule's, not part of it).
    [[nodiscard]] NoteRecord ShownRecord() const;
    // The store took the window's place (written only while undocked).
    void TookPlace();

    [[nodiscard]] bool IsPreviewMode() const { return FIsPreviewMode; }
    void SetIsPreviewMode(bool v);

    // The window's parts.
    [[nodiscard]] TNoteAppearance& Look() const { return *FLook; }
    [[nodiscard]] TNoteTextView& Text() const { return *FText; }
    [[nodiscard]] TNoteEditing& Editing() const { return *FEditing; }
    [[nodiscard]] TNoteMover& Mover() const { return *FMover; }
    [[nodiscard]] TNoteUpdating& Updating() const { return *FUpdating; }
    [[nodiscard]] TNoteAdLine& Ad() const { return *FAd; }
    [[nodiscard]] TNoteDocking& Docking() const { return *FDocking; }
    // The context menu and its commands.
    [[nodiscard]] TNoteMenu& Menu() const { return *FMenu; }
    // The audio control, of audio notes only.
    [[nodiscard]] TAudioPlayPanel* AudioPanel() const { return FAudioPanel; }

    // The painted frame is worked out again at the next paint.
    void DrawNoteFrame();

    // The session ends (log-off, shutdown signal): text and look go to the store.
    void SaveOnEndSession();

    // ---- what the program asks of a note window ----
    // Place, size, alpha and font to the store (no text); a preview and a
    // window without a note save nothing.
    void SaveAttributes(); // was WM_USER + 20
    void HideNote();       // was WM_USER + 30
    // The note as the store now has it; typing under way stays.
    void ReloadNote(); // was WM_USER + 40
    // All texts from the language table.
    void UpdateLanguage(); // was WM_USER + 70
    // The note's row is gone: the removal countdown starts.
    void CheckNoteExists(); // was WM_USER + 90
    // A program covering the whole screen became active (opened) or stopped being
    // so: a topmost note hides, and shows again.
    void FullScreenAppChanged(bool opened); // was WM_USER + 100, ABN_FULLSCREENAPP
    // Another window started playing: the audio control goes back to idle.
    void ResetAudioControls(); // was WM_USER + 120
    // The program exits: hidden, not destroyed, so the shutdown still saves it.
    void CloseNote(); // was WM_USER + 130
    // Shown again, unless closed for the exit.
    void ShowNote(); // was WM_USER + 140

signals:
    // Commands whose windows are built elsewhere; the main window connects them.
    void CommandRequested(TAppCommand command);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    TNoteContextPtr FContext;
    NoteRecord FRecord;
    bool FIsPreviewMode = false;
    bool FClosedForExit = false;
    bool FTaskbarSkipped = false;
    quint64 FTicket = 0;
    TNoteFrame FFrame;
    TAudioPlayPanel* FAudioPanel = nullptr;
    // The parts go before the widget does: none of them sees its teardown.
    std::unique_ptr<TNoteMenu> FMenu;
    std::unique_ptr<TNoteDocking> FDocking;
    std::unique_ptr<TNoteAppearance> FLook;
    std::unique_ptr<TNoteTextView> FText;
    std::unique_ptr<TNoteUpdating> FUpdating;
    std::unique_ptr<TNoteAdLine> FAd;
    std::unique_ptr<TNoteEditing> FEditing;
    std::unique_ptr<TNoteMover> FMover;
};

// Palette texts and names, by colour index.
[[nodiscard]] const char* NotePaletteText(int index);
[[nodiscard]] QString NotePaletteName(int index, bool chinese);
