// A newcomer's first minutes: a new note takes typing at once, notes are told
// apart by their titles, the note menu opens from the keyboard, and a desktop
// without a tray still reaches every command.

#include "app/uTray.h"
#include "base/uNoteContext.h"
#include "lang/uLanguageObject.h"
#include "note/uNoteEditing.h"
#include "note/uNoteManager.h"
#include "note/uNoteMenu.h"
#include "note/uNoteTextView.h"
#include "note/uTransRichEdit.h"
#include "settings/uSessionState.h"
#include "shared/uIniFile.h"
#include "support/NoteWindowFixture.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QTextDocument>

namespace {

class Keyboard : public testenv::NoteWindowFixture {
protected:
    [[nodiscard]] TFmNote* NewestNote(const QList<TFmNote*>& before) const {
        for (TFmNote* n : Main->Windows().Windows())
            if (!before.contains(n))
                return n;
        return nullptr;
    }
};

} // namespace

TEST_F(Keyboard, ANewNoteFromTheTrayOrANoteMenuTakesTheFirstKeysTyped) {
    Start({}, [](TDbConnection& db) { AddRow(db, "A", "first note", QRect(100, 100, 220, 100)); });
    TFmNote* a = Note("A");
    ASSERT_TRUE(a);
    a->show();
    struct TWay {
        const char* What;
        std::function<void()> Make;
    };
    const TWay ways[] = {
        {"the tray's Add Note", [this] { Main->Tray().Action(TAppCommand::NewNote)->trigger(); }},
        {"a note's Add Note",
         [a] {
             a->Menu().Popup();
             a->Menu().Action(TNoteCommand::AddNewNote)->trigger();
         }},
    };
    for (const TWay& way : ways) {
        SCOPED_TRACE(way.What);
        const QList<TFmNote*> before = Main->Windows().Windows();
        way.Make();
        TFmNote* made = NewestNote(before);
        ASSERT_TRUE(made);
        EXPECT_TRUE(made->isVisible());
        EXPECT_TRUE(made->Editing().IsEditing());
        ASSERT_TRUE(made->Editing().Editor());
        EXPECT_TRUE(made->Editing().Editor()->isVisible());
        EXPECT_TRUE(SessionOf(*Main->NoteContext()).NoteEditing());
        // The keys go wherever the keyboard focus is: that must be the new note's editor.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return QApplication::focusWidget() == made->Editing().Editor(); }, 5000))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                            : "none");
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("milk"));
        EXPECT_EQ(made->Text().PlainText(), QStringLiteral("milk"));
        // Typing is kept when the note is left, with numbering off as the window showed it.
        QEvent leave(QEvent::WindowDeactivate);
        QApplication::sendEvent(made, &leave);
        EXPECT_FALSE(made->Editing().IsEditing());
        EXPECT_EQ(Row(made->NoteId()).asText(0, "mynote"), QStringLiteral("milk"));
        EXPECT_EQ(Row(made->NoteId()).asInt(0, "showaslist"), made->Record().Note.ShowAsList);
        EXPECT_EQ(made->Record().Note.ShowAsList, 0);
    }
}

TEST_F(Keyboard, ANoteWindowIsTitledByItsFirstLine) {
    Start({}, [](TDbConnection& db) {
        AddRow(db, "A", "Buy milk\nand bread", QRect(100, 100, 220, 100));
        AddRow(db, "B", "", QRect(400, 100, 220, 100));
    });
    TFmNote* a = Note("A");
    TFmNote* b = Note("B");
    ASSERT_TRUE(a && b);
    const QString longLine(100, QLatin1Char('x'));
    const struct {
        const char* What;
        QString Text;
        QString Title;
    } cases[] = {
        {"first line", QStringLiteral("Buy milk\nand bread"), QStringLiteral("Buy milk")},
        {"blanks folded", QStringLiteral("  Call \t Ann  \nlater"), QStringLiteral("Call Ann")},
        {"empty text", QString(), QStringLiteral("Zuvo Note")},
        {"blank first line", QStringLiteral("\nsecond"), QStringLiteral("Zuvo Note")},
        {"long line cut", longLine, longLine.left(TNoteTextView::kMaxTitleLength - 1) + QChar(0x2026)},
    };
    for (const auto& c : cases) {
        a->Text().SetPlainText(c.Text);
        EXPECT_EQ(a->windowTitle(), c.Title) << c.What;
    }
    a->Text().SetPlainText(QStringLiteral("Buy milk\nand bread"));
    EXPECT_EQ(a->windowTitle(), QStringLiteral("Buy milk"));
    // The hint of an empty note is no title of it.
    b->Text().SetPlainText(Main->Language()->FmNoteblankNoteHint());
    EXPECT_TRUE(b->Text().ShowsBlankHint());
    EXPECT_EQ(b->windowTitle(), QStringLiteral("Zuvo Note"));
    // Typing changes the title as it goes; the program still finds its notes by id.
    a->show();
    a->Editing().Enable();
    ASSERT_TRUE(a->Editing().Editor());
    a->Editing().Editor()->selectAll();
    QTest::keyClicks(a->Editing().Editor(), QStringLiteral("Dentist"));
    EXPECT_EQ(a->windowTitle(), QStringLiteral("Dentist"));
    EXPECT_EQ(Main->Windows().Find(QStringLiteral("A")), a);
}

TEST_F(Keyboard, ShiftF10AndTheMenuKeyOpenTheNoteMenu) {
    Start({}, [](TDbConnection& db) { AddRow(db, "A", "text", QRect(100, 100, 220, 100)); });
    TFmNote* a = Note("A");
    ASSERT_TRUE(a);
    a->show();
    EXPECT_NE(a->focusPolicy() & Qt::TabFocus, 0);
    QTest::keyClick(a, Qt::Key_F10, Qt::ShiftModifier);
    QMenu* menu = a->Menu().Popup();
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
    // F10 alone is no menu key.
    QTest::keyClick(a, Qt::Key_F10);
    EXPECT_FALSE(menu->isVisible());
    // The Menu key reaches a widget as a context-menu event from the keyboard.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(10, 15), a->mapToGlobal(QPoint(10, 15)));
    QApplication::sendEvent(a, &key);
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
    // While the note is edited, Shift+F10 in the editor opens the same menu.
    a->Editing().Enable();
    ASSERT_TRUE(a->Editing().Editor());
    QTest::keyClick(a->Editing().Editor(), Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
    EXPECT_EQ(a->Text().PlainText(), QStringLiteral("text"));
}

TEST_F(Keyboard, WithoutATrayItIsSaidOnceAndEveryNoteMenuCarriesTheTraysCommands) {
    bool trayThere = false;
    TweakEnv = [&trayThere](TFmMainEnv& env) { env.TrayHostPresent = [&trayThere] { return trayThere; }; };
    Start("UserID=7\nUserName=ann@example.com\n",
          [](TDbConnection& db) { AddRow(db, "A", "text", QRect(100, 100, 220, 100)); });
    TFmNote* a = Note("A");
    ASSERT_TRUE(a);
    a->Menu().Popup();
    for (QAction* act : {a->Menu().Action(TNoteCommand::Options), a->Menu().Action(TNoteCommand::ImportNotes),
                         a->Menu().Action(TNoteCommand::About), a->Menu().Action(TNoteCommand::Logout),
                         a->Menu().Action(TNoteCommand::Close)})
        EXPECT_TRUE(act->isVisible()) << act->objectName().toStdString();
    EXPECT_EQ(a->Menu().Action(TNoteCommand::Options)->text(), QStringLiteral("&Options"));
    EXPECT_EQ(a->Menu().Action(TNoteCommand::Logout)->text(), QStringLiteral("&Log Out"));

    // Said once, also over later starts.
    Main->TellTrayMissing();
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].contains(QStringLiteral("tray"))) << Boxes[0].toStdString();
    Main->TellTrayMissing();
    EXPECT_EQ(Boxes.size(), 1);
    EXPECT_EQ(TIniFile(Setup.DataFolder() + QStringLiteral("config.ini"))
                  .ReadString(QStringLiteral("General"), QStringLiteral("NoTrayNoticeShown"), {}),
              QStringLiteral("1"));

    // The commands open what the tray's open.
    Choose(a, TNoteCommand::Options);
    Choose(a, TNoteCommand::About);
    Choose(a, TNoteCommand::Logout);
    EXPECT_EQ(Dialogs, (QStringList{"TFmOptions", "TFmAbout", "TFmLogout"}));

    // A tray host came: the notes' menus are as before.
    trayThere = true;
    a->Menu().Popup();
    for (QAction* act : {a->Menu().Action(TNoteCommand::Options), a->Menu().Action(TNoteCommand::ImportNotes),
                         a->Menu().Action(TNoteCommand::About), a->Menu().Action(TNoteCommand::Logout)})
        EXPECT_FALSE(act->isVisible()) << act->objectName().toStdString();
    EXPECT_TRUE(a->Menu().Action(TNoteCommand::Close)->isVisible());
}
