#include "ui/uFmAppearanceDialog.h"

#include "lang/uLanguageObject.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

namespace {

[[nodiscard]] TLookChange Step(TLookValue set, TLookStep step, int value) {
    return [set, step, value](TNoteLook& note) { (note.*set)(step, value); };
}

// A dialog made without a table (as in tests) shows empty texts rather than
// reaching for the program's.
const TLanguageObject* EmptyLanguage() {
    static const TLanguageObject empty;
    return &empty;
}

} // namespace

TFmAppearanceDialog::TFmAppearanceDialog(QWidget* owner, const TLanguageObject* language, QSize clientSize)
    : TFixedDialog(owner,
                   Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint,
                   clientSize),
      chkApply2AllNote(new QCheckBox(this)), btnOK(new QPushButton(this)), btnCancel(new QPushButton(this)),
      FLanguage(language ? language : EmptyLanguage()) {
    // Centred on the screen rather than on the note, which may sit at an edge.
    if (const QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());

    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TFmAppearanceDialog::AllNotes() const {
    return chkApply2AllNote->isChecked();
}

void TFmAppearanceDialog::SetOpener(QWidget* window, TNoteLook* look) {
    FOpener = window;
    FOpenerLook = look;
}

void TFmAppearanceDialog::ToOpener(const TLookChange& change) const {
    // A window closed while the dialog was open takes nothing.
    if (FOpener && FOpenerLook)
        change(*FOpenerLook);
}

void TFmAppearanceDialog::ToAll(const TLookChange& change) const {
    if (ToAllNotes)
        ToAllNotes(change);
    else
        ToOpener(change);
}

void TFmAppearanceDialog::SendToNotes(const TLookChange& change) const {
    if (AllNotes())
        ToAll(change);
    else
        ToOpener(change);
}

void TFmAppearanceDialog::Preview(TLookValue set, int value) {
    FPreviewedAll = FPreviewedAll || AllNotes();
    SendToNotes(Step(set, TLookStep::Preview, value));
}

void TFmAppearanceDialog::Commit(TLookValue set, int value) {
    // Apply-to-all was cleared after a preview reached every note: those others
    // go back to what they keep, and only the opener takes the value.
    if (FPreviewedAll && !AllNotes())
        ToAll(Step(set, TLookStep::Revert, value));
    SendToNotes(Step(set, TLookStep::Commit, value));
}

void TFmAppearanceDialog::Revert(TLookValue set, int value) {
    if (FPreviewedAll)
        ToAll(Step(set, TLookStep::Revert, value));
    else
        SendToNotes(Step(set, TLookStep::Revert, value));
}

void TFmAppearanceDialog::WMUpdateLanguage() {
    const TLanguageObject& l = Language();
    chkApply2AllNote->setText(l.FmSetTranschkApply2AllNote_Caption());
    btnOK->setText(l.OthersbtnOK_Caption());
    btnCancel->setText(l.OthersbtnCancel_Caption());
}
