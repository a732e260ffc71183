#include "app/uSharedPlayer.h"

#include "base/uAudioPlayer.h"
#include "base/uSharedAudio.h"
#include "lang/uLanguageObject.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>

TSharedPlayer::TSharedPlayer(std::function<const TLanguageObject*()> language, QObject* parent)
    : QObject(parent), FLanguage(std::move(language)), FPlayer(new TAudioPlayer(this)) {
    connect(FPlayer, &TAudioPlayer::FileOpened, this, &TSharedPlayer::FFPlayer1FileOpen);
    connect(FPlayer, &TAudioPlayer::PositionChanged, this, &TSharedPlayer::FFPlayer1Position);
    connect(FPlayer, &TAudioPlayer::StateChanged, this, &TSharedPlayer::FFPlayer1State);
}

QProgressBar* TSharedPlayer::AudioProgressBar() const {
    return FProgressBar;
}

QLabel* TSharedPlayer::AudioImgCtrl() const {
    return FImgCtrl;
}

QLabel* TSharedPlayer::AudioLblCtrl() const {
    return FLblCtrl;
}

QAbstractButton* TSharedPlayer::AudioBtnCtrl() const {
    return FBtnCtrl;
}

QString TSharedPlayer::PlayCaption() const {
    return LanguageOrEmpty(FLanguage ? FLanguage() : nullptr).FmNoteaudioPlayCaption();
}

void TSharedPlayer::Follow(QProgressBar* bar, QLabel* image, QLabel* label, QAbstractButton* button) {
    // No note-window reset reaches the alarm window's button: it is put back here.
    if (FBtnCtrl && FBtnCtrl != button)
        FBtnCtrl->setText(PlayCaption());
    FProgressBar = bar;
    FImgCtrl = image;
    FLblCtrl = label;
    FBtnCtrl = button;
}

void TSharedPlayer::FFPlayer1FileOpen(qint64 duration) {
    if (FProgressBar)
        FProgressBar->setMaximum(static_cast<qint32>(duration));
}

void TSharedPlayer::FFPlayer1Position(qint64 position) {
    if (FProgressBar && FPlayer->State() != TAudioPlayer::psEnded)
        FProgressBar->setValue(static_cast<qint32>(position));
}

void TSharedPlayer::FFPlayer1State(int state) {
    if (state != TAudioPlayer::psEnded)
        return;
    if (FImgCtrl)
        FImgCtrl->setPixmap(AudioPlayPicture());
    const QString play = PlayCaption();
    if (FLblCtrl)
        FLblCtrl->setText(play);
    if (FBtnCtrl)
        FBtnCtrl->setText(play);
}
