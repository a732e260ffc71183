#include "app/uTray.h"

#include "base/uAppIcon.h"
#include "base/uMenuIcons.h"
#include "base/uWindows.h"
#include "lang/uLanguageObject.h"
#include "settings/uNoteOptions.h"
#include "shared/uIniFile.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

namespace {

const QString kNoTrayToldKey = QStringLiteral("NoTrayNoticeShown");

// The menu's items, top to bottom (a separator where the command is empty).
struct TTrayItem {
    std::optional<TAppCommand> Command;
    const char* Name;
};
const TTrayItem kTrayItems[] = {
    {TAppCommand::NewNote, "actNewNote"},
    {TAppCommand::ImportNotes, "actImportNotes"},
    {std::nullopt, nullptr},
    {TAppCommand::Login, "actLogin"},
    {TAppCommand::Register, "actRegister"},
    {TAppCommand::Logout, "actLogout"},
    {std::nullopt, nullptr},
    {TAppCommand::ShowNotesOnDesk, "actShowNotesOnDesk"},
    {TAppCommand::Options, "actOptions"},
    {std::nullopt, nullptr},
    {TAppCommand::About, "actAbout"},
    {TAppCommand::FeedBack, "actFeedBack"},
    {TAppCommand::Close, "actClose"},
};

} // namespace

TTray::TTray(const TNoteOptions& options, std::function<bool()> hostPresent, QWidget* owner)
    : QObject(owner), FOptions(options), FHostPresent(std::move(hostPresent)), FOwner(owner) {
    BuildMenu(owner);
}

void TTray::BuildMenu(QWidget* owner) {
    FMenu = new QMenu(owner);
    FMenu->setObjectName(QStringLiteral("pmTray"));
    for (const TTrayItem& item : kTrayItems) {
        if (!item.Command) {
            FMenu->addSeparator();
            continue;
        }
        auto* a = new QAction(owner);
        a->setObjectName(QLatin1String(item.Name));
        FMenu->addAction(a);
        FActions.append({*item.Command, a});
        connect(a, &QAction::triggered, this, [this, c = *item.Command] { emit CommandRequested(c); });
    }
    Action(TAppCommand::ShowNotesOnDesk)->setCheckable(true);
    SetMenuIcons({{Action(TAppCommand::NewNote), TMenuIcon::Add},
                  {Action(TAppCommand::About), TMenuIcon::About},
                  {Action(TAppCommand::FeedBack), TMenuIcon::Feedback},
                  {Action(TAppCommand::Close), TMenuIcon::Exit}});
    connect(FMenu, &QMenu::aboutToShow, this, &TTray::pmTrayPopup);
}

QAction* TTray::Action(TAppCommand command) const {
    for (const auto& [c, a] : FActions)
        if (c == command)
            return a;
    return nullptr;
}

void TTray::ShowIcon() {
    FIcon = new QSystemTrayIcon(AppIcon(), FOwner);
    FIcon->setToolTip(QStringLiteral("Zuvo便签"));
    FIcon->setContextMenu(FMenu);
    // A left click opens the same menu as the right one.
    connect(FIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Trigger) {
            QCoreApplication::processEvents();
            pmTrayPopup();
            FMenu->popup(QCursor::pos());
        }
    });
    FIcon->show();
}

void TTray::pmTrayPopup() {
    const TNoteOptions& o = FOptions;
    const bool in = !o.FconfigUserID.isEmpty();
    Action(TAppCommand::Login)->setVisible(!in);
    Action(TAppCommand::Register)->setVisible(!in);
    Action(TAppCommand::Logout)->setVisible(in);
    SetNotesShown(o.FGeneralShowNotesOnDesk);
}

void TTray::SetNotesShown(bool shown) {
    Action(TAppCommand::ShowNotesOnDesk)->setChecked(shown);
}

void TTray::UpdateLanguage(const TLanguageObject& l) {
    Action(TAppCommand::Close)->setText(l.FmMainactClose_Caption());
    Action(TAppCommand::NewNote)->setText(l.FmMainactNewNote_Caption());
    Action(TAppCommand::Login)->setText(l.FmMainactLogin_Caption());
    Action(TAppCommand::Register)->setText(l.FmMainactRegister_Caption());
    Action(TAppCommand::Logout)->setText(l.FmMainactLogout_Caption());
    Action(TAppCommand::FeedBack)->setText(l.FmMainactFeedback_Caption());
    Action(TAppCommand::About)->setText(l.FmMainactAbout_Caption());
    Action(TAppCommand::Options)->setText(l.FmMainactOptions_Caption());
    Action(TAppCommand::ShowNotesOnDesk)->setText(l.FmMainactShowNotesOnDesk_Caption());
    Action(TAppCommand::ImportNotes)->setText(l.FmImportactImportNotes_Caption());
}

bool TTray::TrayMissing() const {
    return FHostPresent && !FHostPresent();
}

void TTray::TellTrayMissing(const QString& configFile, const TLanguageObject& l) const {
    if (!TrayMissing())
        return;
    TIniFile ini(configFile);
    if (ini.ReadString(QStringLiteral("General"), kNoTrayToldKey, QString()) == QLatin1String("1"))
        return;
    ini.WriteString(QStringLiteral("General"), kNoTrayToldKey, QStringLiteral("1"));
    (void)ini.UpdateFile();
    // Nothing waits for it: the notes go on taking clicks and typing meanwhile.
    ShowNotice(l.FmMainhint_NoTray(), l.Otherstitle_dlginformation());
}
