#include "note/uNoteEditing.h"

#include "data/uNoteRepository.h"
#include "net/uEndpoints.h"
#include "note/uFmNote.h"
#include "note/uFmNoteSupport.h"
#include "note/uNoteAppearance.h"
#include "note/uNoteMenu.h"
#include "note/uNoteText.h"
#include "note/uNoteTextView.h"
#include "note/uNoteUpdating.h"
#include "note/uTransRichEdit.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <QWheelEvent>

using namespace NoteSupport;

std::function<void(const QString& url)> TNoteEditing::OpenUrlHook = [](const QString& url) {
    QDesktopServices::openUrl(QUrl(url));
};

TNoteEditing::TNoteEditing(TFmNote& note, NoteRecord& record) : FNote(note), FRecord(record) {
    FNote.installEventFilter(this);
}

TNoteEditing::~TNoteEditing() {
    if (FEditing)
        SessionOf(FNote.Context()).SetNoteEditing(false);
}

void TNoteEditing::RequestEdit(const QPoint& globalPos) {
    const TNoteOptions& o = SettingsOf(FNote.Context()).Options();
    if (o.FconfigUserID.isEmpty() || o.FconfigUserName.isEmpty()) {
        Enable();
        return;
    }
    if (FNote.Updating().Active()) {
        FNote.Updating().ShowWaitPanel();
        return;
    }
    FLastMousePos = globalPos;
    FNote.Updating().Set(true);
    if (FNote.Context().RefreshNote)
        FNote.Context().RefreshNote(&FNote);
    else
        RefreshDone();
}

void TNoteEditing::RefreshDone() {
    FNote.Updating().Stop();
    FNote.ReloadNote();
    Enable();
}

void TNoteEditing::Enable() {
    if (FRecord.Note.NoteType == 1)
        return;
    TNoteTextView& text = FNote.Text();
    if (text.ShowsBlankHint())
        text.SetPlainText(QString());
    SessionOf(FNote.Context()).SetNoteEditing(true);
    if (!FEditor) {
        FEditor = new TTransRichEdit(&FNote);
        FEditor->SetTransparent(true);
        FEditor->setFont(FNote.Look().Font());
        FEditor->ShareDocument(text.Document());
        FEditor->SetAutoHeight(false);
        FEditor->SetOnHeightChange([this](TTransRichEdit*, int& h) { FNote.Text().HeightChange(h); });
        FEditor->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(FEditor, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
            if (!FNote.Menu().Removed())
                FNote.Menu().Popup()->popup(FEditor->mapToGlobal(p));
        });
        FEditor->installEventFilter(this);
        FEditor->viewport()->installEventFilter(this);
        FEditor->viewport()->setCursor(Qt::IBeamCursor);
        FNote.Look().SetFontColor(FNote.Look().FontColor());
        text.Layout();
        FEditor->SetAutoHeight(FRecord.Note.AutoHeight == 1);
    }
    FEditor->setEnabled(true);
    FEditor->show();
    FEditor->verticalScrollBar()->setValue(text.ScrollY());
    FEditing = true;
    FNote.DrawNoteFrame();
    FNote.activateWindow();
    FEditor->setFocus();
    // Typing can be undone while the note is edited; an edit session starts with
    // nothing to undo (loading the text is not an edit).
    text.Document()->setUndoRedoEnabled(true);
    FRecord.Note.NNote = text.PlainText();
    if (FLastMousePos == QPoint(0, 0))
        FLastMousePos = QCursor::pos();
    const QPoint local = FEditor->viewport()->mapFromGlobal(FLastMousePos);
    FEditor->setTextCursor(FEditor->cursorForPosition(local));
    FLastMousePos = QPoint(0, 0);
}

void TNoteEditing::TakeTyping() {
    if (FNote.IsPreviewMode() || FRecord.Note.NoteType == 1)
        return;
    FNote.raise();
    FNote.activateWindow();
    Enable();
    if (!FEditor)
        return;
    QTextCursor c = FEditor->textCursor();
    c.movePosition(QTextCursor::End);
    FEditor->setTextCursor(c);
}

void TNoteEditing::Disable() {
    if (!FEditor)
        return;
    FNote.Text().SetScrollY(FEditor->verticalScrollBar()->value());
    FNote.Text().Document()->setUndoRedoEnabled(false); // drops this session's undo history
    TTransRichEdit* ed = FEditor;
    FEditor = nullptr;
    ed->hide();
    ed->removeEventFilter(this);
    ed->viewport()->removeEventFilter(this);
    ed->deleteLater();
}

void TNoteEditing::Deactivated() {
    if (FNote.IsPreviewMode() || FNote.NoteId().isEmpty())
        return;
    if (FEditor) {
        QTextCursor c = FEditor->textCursor();
        c.setPosition(0);
        FEditor->setTextCursor(c);
    }
    const QString text = FNote.Text().PlainText();
    if (text != FRecord.Note.NNote) {
        if (FEditor) {
            // Makes the transparent editor lay its text out and repaint again.
            FEditor->resize(FEditor->width() < FNote.width() - 15 ? FEditor->width() + 1 : FNote.width() - 20,
                            FEditor->height());
        }
        // Saved only once the store has it: a failed save stays an unsaved edit,
        // which the next save (at the latest at the end of the session) writes as pending.
        const NoteRecord shown = FNote.ShownRecord();
        if (Stored(FNote.Context(), [&](NoteRepository& r) { return r.SaveEdit(shown); })) {
            FRecord.Note.NNote = text;
            FNote.TookPlace();
        }
    }
    if (text.isEmpty())
        FNote.Text().ShowBlankHint();
    Disable();
    FEditing = false;
    FNote.DrawNoteFrame();
    SessionOf(FNote.Context()).SetNoteEditing(false);
}

bool TNoteEditing::eventFilter(QObject* watched, QEvent* e) {
    if (watched == &FNote) {
        switch (e->type()) {
        case QEvent::WindowDeactivate:
            Deactivated();
            return false;
        case QEvent::MouseButtonDblClick: {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() == Qt::LeftButton && !FNote.IsDocked() && !FEditor)
                RequestEdit(me->globalPosition().toPoint());
            return true;
        }
        case QEvent::Wheel: {
            // The editor scrolls itself; without it the window scrolls the text it draws.
            const int steps = static_cast<QWheelEvent*>(e)->angleDelta().y() / 120;
            if (steps != 0 && !FEditor)
                FNote.Text().Scroll(steps);
            return true;
        }
        default:
            return false;
        }
    }
    if (FEditor && watched == FEditor && e->type() == QEvent::KeyRelease) {
        KeyReleased(static_cast<QKeyEvent*>(e)->key());
        return false;
    }
    if (FEditor && watched == FEditor->viewport())
        return EditorMouse(e);
    return false;
}

void TNoteEditing::KeyReleased(int key) {
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return;
    const TNoteOptions& o = SettingsOf(FNote.Context()).Options();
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

bool TNoteEditing::EditorMouse(QEvent* e) {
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
