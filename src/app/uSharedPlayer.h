#pragma once
// The one audio player of the process, which note recordings and alarm windows
// borrow, and the controls of whichever window last started playback: the
// player's reports drive those controls (the ones that window has). A control
// that is gone by the time the player reports is simply not touched.

#include <QObject>
#include <QPointer>
#include <functional>

class QAbstractButton;
class QLabel;
class QProgressBar;
class TAudioPlayer;
class TLanguageObject;

class TSharedPlayer : public QObject {
    Q_OBJECT
public:
    // language answers the table whose play text ended playback shows (null: empty texts).
    explicit TSharedPlayer(std::function<const TLanguageObject*()> language, QObject* parent = nullptr);

    [[nodiscard]] TAudioPlayer* FFPlayer1() const { return FPlayer; }

    // The player's progress follows these controls from now on (null for those
    // the window does not have); a button that showed the earlier playback goes
    // back to the play text.
    void Follow(QProgressBar* bar, QLabel* image, QLabel* label, QAbstractButton* button);

    [[nodiscard]] QProgressBar* AudioProgressBar() const;
    [[nodiscard]] QLabel* AudioImgCtrl() const;
    [[nodiscard]] QLabel* AudioLblCtrl() const;
    [[nodiscard]] QAbstractButton* AudioBtnCtrl() const;

private:
    void FFPlayer1FileOpen(qint64 duration);
    void FFPlayer1Position(qint64 position);
    void FFPlayer1State(int state);
    [[nodiscard]] QString PlayCaption() const;

    std::function<const TLanguageObject*()> FLanguage;
    TAudioPlayer* FPlayer = nullptr;
    QPointer<QProgressBar> FProgressBar;
    QPointer<QLabel> FImgCtrl;
    QPointer<QLabel> FLblCtrl;
    QPointer<QAbstractButton> FBtnCtrl;
};
