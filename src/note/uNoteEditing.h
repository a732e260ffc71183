#pragma once
// A note window's editing: the editor is made when the user asks to edit (a note
// refreshed from the server first, while someone is signed in) and goes when the
// window loses the activation, which is when an edit reaches the store. It also
// owns what the editor does beyond typing: dates at new list lines and links
// opened with a click.

#include <QObject>
#include <QPoint>
#include <functional>

class TFmNote;
class TTransRichEdit;
struct NoteRecord;

class TNoteEditing : public QObject {
    Q_OBJECT
public:
    // The record is the window's: the text as the store has it is written there.
    TNoteEditing(TFmNote& note, NoteRecord& record);
    // A note gone while it was being edited must not hold back every later download.
    ~TNoteEditing() override;

    // Opens web addresses; tests replace it.
    static std::function<void(const QString& url)> OpenUrlHook;

    // The editor, only while editing.
    [[nodiscard]] TTransRichEdit* Editor() const { return FEditor; }
    [[nodiscard]] bool IsEditing() const { return FEditing; }
    // Opens the editor (an audio note has none), the caret where the mouse is.
    void Enable();
    // A note just made: in front, editing, the caret after its text, so that the
    // first key typed lands in it.
    void TakeTyping();
    // The refresh asked for before editing is over: the note as the store now has it, editing.
    void RefreshDone();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void RequestEdit(const QPoint& globalPos);
    void Disable();
    void Deactivated();
    void KeyReleased(int key);
    bool EditorMouse(QEvent* e);

    TFmNote& FNote;
    NoteRecord& FRecord;
    TTransRichEdit* FEditor = nullptr;
    bool FEditing = false;
    // Where the mouse asked for the editor: the caret goes there.
    QPoint FLastMousePos;
    QPoint FEditorPressPos;
};
