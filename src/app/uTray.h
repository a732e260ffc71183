#pragma once
// The notification-area icon, the program's only permanent handle while the
// main window stays hidden: its menu and the commands on it. The menu asks for
// commands; the shell runs them.

#include "note/uAppCommand.h"

#include <QList>
#include <QObject>
#include <functional>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;
class TLanguageObject;
struct TNoteOptions;

class TTray : public QObject {
    Q_OBJECT
public:
    // hostPresent says whether a tray host shows the icon now; unset: taken as shown.
    // The menu shows the account and the desktop notes as options say.
    TTray(const TNoteOptions& options, std::function<bool()> hostPresent, QWidget* owner);

    // The icon with its hint and menu; without a tray host yet, it appears when one starts.
    void ShowIcon();
    [[nodiscard]] QSystemTrayIcon* TrayIcon1() const { return FIcon; }
    [[nodiscard]] QMenu* pmTray() const { return FMenu; }
    // The menu's action of a command (null for commands only a note asks for).
    [[nodiscard]] QAction* Action(TAppCommand command) const;

    // Before the menu opens: the account items and the desktop notes' check mark
    // as the settings say.
    void pmTrayPopup();
    // The captions, from the language table (what the main window's
    // WM_UPDATELANGUAGE, WM_USER + 70, did).
    void UpdateLanguage(const TLanguageObject& language);
    void SetNotesShown(bool shown);

    // No tray host shows the icon: the notes' menus carry the tray's commands.
    [[nodiscard]] bool TrayMissing() const;
    // Says once per installation (remembered in configFile) where the tray's
    // commands are, when no tray host shows the icon.
    void TellTrayMissing(const QString& configFile, const TLanguageObject& language) const;

signals:
    void CommandRequested(TAppCommand command);

private:
    void BuildMenu(QWidget* owner);

    const TNoteOptions& FOptions;
    std::function<bool()> FHostPresent;
    QWidget* FOwner;
    QMenu* FMenu = nullptr;
    QSystemTrayIcon* FIcon = nullptr;
    QList<std::pair<TAppCommand, QAction*>> FActions;
};
