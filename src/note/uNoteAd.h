#pragma once
// A note window's advertisement line: a random entry of the run's list, a new
// one every hour, for windows built with the advertisement flag. The note's
// layout keeps the label hidden; a click on it opens the entry's address.

#include "base/uAdLabel.h"
#include "data/uDataTypes.h"

#include <QObject>
#include <functional>

class QLabel;
class QTimer;
class QWidget;

class TNoteAd : public QObject {
    Q_OBJECT
public:
    // note: the window that carries the label; hourly: what the note does each
    // hour (it asks for a new entry unless it is a preview).
    TNoteAd(QWidget* note, std::function<void()> hourly);

    // A new random entry when the window shows ads.
    void UpdateAd(bool showAd);

    // Opens addresses; tests replace it.
    static std::function<void(const QString& url)> OpenUrlHook;

    // The line the note's layout places (and keeps hidden).
    [[nodiscard]] QLabel* Label() const { return lblAd; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    TAdItem ADItem;
    QLabel* lblAd;
    QTimer* tmrAd;
};
