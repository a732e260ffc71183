#include "note/uNoteMenu.h"

#include "base/uMenuIcons.h"
#include "base/uWindows.h"
#include "data/uNoteRepository.h"
#include "lang/uLanguageObject.h"
#include "note/uFmNote.h"
#include "note/uFmNoteSupport.h"
#include "note/uNoteAppearance.h"
#include "note/uNoteDeletion.h"
#include "note/uNoteDocking.h"
#include "note/uNoteEditing.h"
#include "note/uNoteManager.h"
#include "note/uNoteText.h"
#include "note/uNoteTextView.h"
#include "note/uTransRichEdit.h"
#include "ui/uFmFont.h"
#include "ui/uFmNoteManager.h"
#include "ui/uFmSetColor.h"
#include "ui/uFmSetTransValue.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QSlider>
#include <QTextDocumentFragment>
#include <QUuid>

using namespace NoteSupport;

namespace {

// The items' object names, by command; those of the commands whose windows live
// elsewhere are also what the window asks its owner for.
constexpr std::array<const char*, kNoteCommandCount> kNames = {
    "actAddNewNote",  "actDelNote",       "actUpdateNotes", "actSetTransValue", "actSetFont",
    "actSetColor",    "actBgColor",       "actSetupAlert",  "actTopmost",       "actAutoHide",
    "actAutoHeight",  "actListStyle",     "actCopy",        "actPaste",         "actHideOnThisComputer",
    "actNoteManager", "actUpdateHistory", "actLogin",       "actRegister",      "actMyAccount",
    "actFeedBack",    "actOptions",       "actImportNotes", "actAbout",         "actLogout",
    "actClose"};

// The dialog changes the note that opened it, or with apply-to-all every note window.
void OpenedBy(TFmAppearanceDialog& d, TFmNote& note) {
    d.SetOpener(&note, &note.Look());
    if (TNoteManager* all = NoteWindows(note.Context()))
        d.ToAllNotes = [windows = QPointer<TNoteManager>(all)](const TLookChange& change) {
            if (windows)
                windows->ForEach([&change](TFmNote& n) { change(n.Look()); });
        };
}

} // namespace

TNoteMenu::TNoteMenu(TFmNote& note) : FNote(note) {
    FNote.installEventFilter(this);
}

bool TNoteMenu::Removed() const {
    const TNoteDeletion* d = TNoteDeletion::Find(&FNote);
    return d && d->MenuRemoved();
}

bool TNoteMenu::eventFilter(QObject* watched, QEvent* e) {
    if (watched != &FNote)
        return false;
    QPoint at;
    if (e->type() == QEvent::ContextMenu) {
        at = static_cast<QContextMenuEvent*>(e)->globalPos();
    } else if (e->type() == QEvent::KeyPress) {
        // At the note's corner: Shift+F10 as on other desktops (the Menu key
        // arrives as a context-menu event of its own).
        const auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() != Qt::Key_F10 || k->modifiers() != Qt::ShiftModifier)
            return false;
        at = FNote.mapToGlobal(QPoint(10, 15));
    } else {
        return false;
    }
    if (!FNote.IsPreviewMode() && !Removed())
        Popup()->popup(at);
    return true;
}

QMenu* TNoteMenu::Popup() {
    if (!FMenu)
        Build();
    UpdateState();
    return FMenu;
}

QAction* TNoteMenu::Action(TNoteCommand command) const {
    return FActions.at(std::size_t(command));
}

QAction* TNoteMenu::BgColorAction(int index) const {
    return FBgColors.at(std::size_t(safeIndex(index)));
}

QAction* TNoteMenu::ListStyleAction(int tag) const {
    return FListStyles.at(std::size_t(safeIndex(tag)));
}

void TNoteMenu::Build() {
    FMenu = new QMenu(&FNote);
    auto add = [this](TNoteCommand command) {
        QAction* a = FMenu->addAction(QString());
        a->setObjectName(QLatin1String(kNames.at(std::size_t(command))));
        connect(a, &QAction::triggered, this, [this, command] { Trigger(command); });
        FActions.at(std::size_t(command)) = a;
        return a;
    };
    add(TNoteCommand::AddNewNote);
    add(TNoteCommand::DelNote);
    add(TNoteCommand::UpdateNotes);
    FMenu->addSeparator();
    add(TNoteCommand::SetTransValue);
    add(TNoteCommand::SetFont);
    add(TNoteCommand::SetColor);
    QMenu* bgMenu = FMenu->addMenu(QString());
    FActions.at(std::size_t(TNoteCommand::BgColor)) = bgMenu->menuAction();
    auto* bgGroup = new QActionGroup(this);
    const bool chinese = SettingsOf(FNote.Context()).SpokenLanguage() == QLatin1String("Chinese");
    for (int i = 0; i < 7; ++i) {
        QAction* a = bgMenu->addAction(NotePaletteName(i, chinese));
        a->setCheckable(true);
        a->setData(i);
        bgGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this, i] { ChooseBgColor(i); });
        FBgColors.at(std::size_t(i)) = a;
    }
    add(TNoteCommand::SetupAlert);
    add(TNoteCommand::Topmost)->setCheckable(true);
    add(TNoteCommand::AutoHide)->setCheckable(true);
    add(TNoteCommand::AutoHeight)->setCheckable(true);
    QMenu* listMenu = FMenu->addMenu(QString());
    FActions.at(std::size_t(TNoteCommand::ListStyle)) = listMenu->menuAction();
    auto* listGroup = new QActionGroup(this);
    for (int tag = 0; tag < 7; ++tag) {
        // Menu order: none, bullet, arabic, lower letters, upper letters, lower roman, upper roman.
        QAction* a = listMenu->addAction(QString());
        a->setCheckable(true);
        a->setData(tag);
        listGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this, tag] { ChooseListStyle(tag); });
        FListStyles.at(std::size_t(tag)) = a;
    }
    FSepBeforeCopy = FMenu->addSeparator();
    add(TNoteCommand::Copy);
    add(TNoteCommand::Paste);
    add(TNoteCommand::HideOnThisComputer);
    add(TNoteCommand::NoteManager);
    add(TNoteCommand::UpdateHistory);
    FMenu->addSeparator();
    add(TNoteCommand::Login);
    add(TNoteCommand::Register);
    add(TNoteCommand::MyAccount);
    FMenu->addSeparator();
    add(TNoteCommand::FeedBack);
    FSepTrayCommands = FMenu->addSeparator();
    add(TNoteCommand::Options);
    add(TNoteCommand::ImportNotes);
    add(TNoteCommand::About);
    add(TNoteCommand::Logout);
    add(TNoteCommand::Close);
    SetMenuIcons({{Action(TNoteCommand::AddNewNote), TMenuIcon::Add},
                  {Action(TNoteCommand::DelNote), TMenuIcon::Delete},
                  {Action(TNoteCommand::SetTransValue), TMenuIcon::Transparency},
                  {Action(TNoteCommand::SetFont), TMenuIcon::Font},
                  {Action(TNoteCommand::SetColor), TMenuIcon::TextColor},
                  {Action(TNoteCommand::BgColor), TMenuIcon::BackgroundColor},
                  {Action(TNoteCommand::SetupAlert), TMenuIcon::Reminder},
                  {Action(TNoteCommand::FeedBack), TMenuIcon::Feedback},
                  {Action(TNoteCommand::Close), TMenuIcon::Exit}});
    UpdateLanguage();
}

void TNoteMenu::UpdateState() {
    auto act = [this](TNoteCommand c) { return Action(c); };
    // 1. The only note, blank, cannot be deleted.
    NoteRepository* repo = notes(FNote.Context());
    act(TNoteCommand::DelNote)->setEnabled(!(repo && repo->OnlyNoteIsBlank()));
    // 2. Signed in or not.
    const bool in = signedIn(FNote.Context());
    act(TNoteCommand::Login)->setVisible(!in);
    act(TNoteCommand::Register)->setVisible(!in);
    act(TNoteCommand::MyAccount)->setVisible(in);
    FSepBeforeCopy->setVisible(in);
    act(TNoteCommand::HideOnThisComputer)->setVisible(in);
    act(TNoteCommand::UpdateHistory)->setVisible(in);
    // Without a tray these are the only way to them.
    const TNoteContext& c = FNote.Context();
    const bool noTray = c.TrayMissing && c.TrayMissing();
    for (QAction* a : {FSepTrayCommands, act(TNoteCommand::Options), act(TNoteCommand::ImportNotes),
                       act(TNoteCommand::About)})
        a->setVisible(noTray);
    act(TNoteCommand::Logout)->setVisible(noTray && in);
    // 3. Paste only while editing with text on the clipboard.
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    const TTransRichEdit* editor = FNote.Editing().Editor();
    act(TNoteCommand::Paste)->setVisible(editor && editor->isEnabled() && clip && clip->hasText());
    // 4.
    ShowChecks();
}

void TNoteMenu::ShowChecks() {
    if (!FMenu)
        return;
    Action(TNoteCommand::AutoHide)->setChecked(SettingsOf(FNote.Context()).Options().FconfigAutoHideNote);
    Action(TNoteCommand::Topmost)->setChecked(FNote.Record().Note.IsTopMost == 1);
    Action(TNoteCommand::AutoHeight)->setChecked(FNote.Record().Note.AutoHeight == 1);
    const int list = FNote.Record().Note.ShowAsList;
    ListStyleAction(list)->setChecked(list >= 0 && list <= 6);
    BgColorAction(FNote.Record().Note.BGColorIdx)->setChecked(true);
}

void TNoteMenu::UpdateLanguage() {
    if (!FMenu)
        return;
    const TLanguageObject* l = lang(FNote.Context());
    const std::array<QString, kNoteCommandCount> captions = {l->FmNoteactAddNewNote_Caption(),
                                                             l->FmNoteactDelNote_Caption(),
                                                             l->FmNoteactUpdateNotes_Caption(),
                                                             l->FmNoteactSetTransValue_Caption(),
                                                             l->FmNoteactSetFont_Caption(),
                                                             l->FmNoteactSetColor_Caption(),
                                                             l->FmNoteactBGColor_Caption(),
                                                             l->FmNoteactSetupAlert_Caption(),
                                                             l->FmNoteactIsTopMost_Caption(),
                                                             l->FmNoteactAutoHide_Caption(),
                                                             l->FmNoteactAutoHeight_Caption(),
                                                             l->FmNoteactListStyle_Caption(),
                                                             l->FmNoteactCopy_Caption(),
                                                             l->FmNoteactPaste_Caption(),
                                                             l->FmNoteactHideOnThisComputer_Caption(),
                                                             l->FmNoteactNoteManager_Caption(),
                                                             l->FmNoteactUpdateHistory_Caption(),
                                                             l->FmNoteactLogin_Caption(),
                                                             l->FmNoteactRegister_Caption(),
                                                             l->FmNoteactMyAccount_Caption(),
                                                             l->FmNoteactFeedback_Caption(),
                                                             l->FmMainactOptions_Caption(),
                                                             l->FmImportactImportNotes_Caption(),
                                                             l->FmNoteactAbout_Caption(),
                                                             l->FmNoteactLogout_Caption(),
                                                             l->FmNoteactClose_Caption()};
    for (int i = 0; i < kNoteCommandCount; ++i)
        FActions.at(std::size_t(i))->setText(captions.at(std::size_t(i)));
    const std::array<QString, 7> listCaptions = {
        l->FmNoteactListNone_Caption(),     l->FmNoteactListBullet_Caption(),
        l->FmNoteactListARABIC_Caption(),   l->FmNoteactListLCLETTER_Caption(),
        l->FmNoteactListUCLETTER_Caption(), l->FmNoteactListLCROMAN_Caption(),
        l->FmNoteactListUCROMAN_Caption()};
    for (std::size_t i = 0; i < listCaptions.size(); ++i)
        FListStyles.at(i)->setText(listCaptions.at(i));
}

void TNoteMenu::Trigger(TNoteCommand command) {
    switch (command) {
    case TNoteCommand::AddNewNote:
        AddNewNote();
        break;
    case TNoteCommand::DelNote:
        TNoteDeletion::DeleteNote(&FNote);
        break;
    case TNoteCommand::UpdateNotes:
        UpdateNotes();
        break;
    case TNoteCommand::SetTransValue:
        SetTransValue();
        break;
    case TNoteCommand::SetFont:
        SetFont();
        break;
    case TNoteCommand::SetColor:
        SetColor();
        break;
    case TNoteCommand::BgColor:
    case TNoteCommand::ListStyle:
        // Submenus: their choices are the commands.
        break;
    case TNoteCommand::Topmost:
        FNote.Look().ToggleTopMost();
        break;
    case TNoteCommand::AutoHide:
        FNote.Docking().ToggleAutoHide();
        break;
    case TNoteCommand::AutoHeight:
        FNote.Text().ToggleAutoHeight();
        break;
    case TNoteCommand::Copy:
        Copy();
        break;
    case TNoteCommand::Paste:
        if (TTransRichEdit* editor = FNote.Editing().Editor(); editor && editor->isEnabled())
            editor->paste();
        break;
    case TNoteCommand::HideOnThisComputer:
        TNoteDeletion::HideOnThisComputer(&FNote);
        break;
    case TNoteCommand::NoteManager: {
        TFmNoteManager d(&FNote, FNote.ContextPtr());
        ExecModal(d);
        break;
    }
    case TNoteCommand::Close:
        Close();
        break;
    // Their windows are built elsewhere.
    case TNoteCommand::SetupAlert:
        emit FNote.CommandRequested(TAppCommand::SetupAlert);
        break;
    case TNoteCommand::UpdateHistory:
        emit FNote.CommandRequested(TAppCommand::UpdateHistory);
        break;
    case TNoteCommand::Login:
        emit FNote.CommandRequested(TAppCommand::Login);
        break;
    case TNoteCommand::Register:
        emit FNote.CommandRequested(TAppCommand::Register);
        break;
    case TNoteCommand::MyAccount:
        emit FNote.CommandRequested(TAppCommand::MyAccount);
        break;
    case TNoteCommand::FeedBack:
        emit FNote.CommandRequested(TAppCommand::FeedBack);
        break;
    case TNoteCommand::Options:
        emit FNote.CommandRequested(TAppCommand::Options);
        break;
    case TNoteCommand::ImportNotes:
        emit FNote.CommandRequested(TAppCommand::ImportNotes);
        break;
    case TNoteCommand::About:
        emit FNote.CommandRequested(TAppCommand::About);
        break;
    case TNoteCommand::Logout:
        emit FNote.CommandRequested(TAppCommand::Logout);
        break;
    }
}

void TNoteMenu::ChooseBgColor(int index) {
    FNote.Look().SetBgColor(index);
    ShowChecks();
}

void TNoteMenu::ChooseListStyle(int tag) {
    FNote.Text().SetListStyle(tag);
    ShowChecks();
}

void TNoteMenu::AddNewNote() {
    if (FNote.IsPreviewMode())
        return;
    const TNoteContext& c = FNote.Context();
    NoteRepository* repo = notes(c);
    if (!repo || !c.NewNotePos)
        return;
    const TNoteOptions& o = SettingsOf(FNote.Context()).Options();
    const QString date =
        o.FconfigInsertDateAuto && FNote.Record().Note.ShowAsList > 0
            ? NoteText::FormatDateText(o.FconfigInsertDateFormat, QDateTime::currentDateTime())
            : QString();
    // A strip passes on the size of the note it stands for, not its own.
    const QSize size = FNote.IsDocked() ? FNote.Docking().UndockedSize() : FNote.size();
    const QPoint place = c.NewNotePos(size.width(), size.height());
    const QFont font = FNote.Look().Font();
    TNoteItem look;
    look.NoteID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    look.NNote = date;
    look.FmW = size.width();
    look.FmH = size.height();
    look.FmTrans = FNote.Look().Alpha();
    look.FontColor = FNote.Look().FontColor();
    look.FontName = font.family();
    look.FontSize = font.pointSize();
    look.FontBold = font.bold() ? 1 : 0;
    look.IsTopMost = FNote.Record().Note.IsTopMost;
    look.AutoHeight = FNote.Record().Note.AutoHeight;
    look.ShowAsList = FNote.Record().Note.ShowAsList;
    look.BGColorIdx = FNote.Record().Note.BGColorIdx;
    look.FmX = place.x();
    look.FmY = place.y();
    if (!repo->InsertFromNote(look, place))
        return;

    auto* n = new TFmNote(FNote.ContextPtr());
    n->setGeometry(QRect(place, size));
    NoteRecord made;
    made.Note = look;
    n->ShowRecord(made);
    n->Look().SetLayered(true);
    if (c.AdoptNote)
        c.AdoptNote(n);
    n->show();
    n->Editing().TakeTyping();
}

void TNoteMenu::SetTransValue() {
    FNote.Look().RememberStored();
    TFmSetTransValue d(&FNote, lang(FNote.Context()));
    OpenedBy(d, FNote);
    d.TrackBar1->setValue(TFmSetTransValue::PositionOfAlpha(FNote.Look().Alpha()));
    ExecModal(d);
}

void TNoteMenu::SetFont() {
    TFmSetFont d(&FNote, lang(FNote.Context()));
    OpenedBy(d, FNote);
    const QFont font = FNote.Look().Font();
    d.SetNoteFont(font.family(), font.pointSize(), font.bold());
    ExecModal(d);
}

void TNoteMenu::SetColor() {
    FNote.Look().RememberStored();
    TFmSetColor d(&FNote, lang(FNote.Context()));
    OpenedBy(d, FNote);
    d.Shape1->SetBrushColor(FNote.Look().FontColor());
    ExecModal(d);
}

void TNoteMenu::Copy() {
    QString text;
    if (const TTransRichEdit* editor = FNote.Editing().Editor();
        editor && editor->textCursor().hasSelection())
        text = editor->textCursor().selection().toPlainText();
    else
        text = FNote.Text().PlainText();
    QGuiApplication::clipboard()->setText(text);
}

void TNoteMenu::UpdateNotes() {
    const TNoteOptions& o = SettingsOf(FNote.Context()).Options();
    if (o.FconfigUserID.isEmpty() || o.FconfigUserPass.isEmpty()) {
        MessageBoxW(&FNote, lang(FNote.Context())->FmNoteudpnotes_err_notlogin(),
                    lang(FNote.Context())->Otherstitle_dlginformation(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (FNote.Context().DownloadAll)
        FNote.Context().DownloadAll();
}

void TNoteMenu::Close() {
    if (TNoteManager* windows = NoteWindows(FNote.Context()))
        windows->ForEach(&TFmNote::CloseNote);
    else
        FNote.CloseNote();
    if (FNote.Context().Quit)
        FNote.Context().Quit();
}
