#pragma once
// What the text colour, font and transparency dialogs share: the note that opened
// them, the choice between that note and every note, OK and Cancel, and the texts
// common to the three.

#include "base/uFixedDialog.h"
#include "ui/uNoteLook.h"
#include <QPointer>
#include <functional>

class QCheckBox;
class QPushButton;
class TLanguageObject;

class TFmAppearanceDialog : public TFixedDialog {
    Q_OBJECT
public:
    // The note window that opened the dialog and its look; its opener sets them before showing.
    void SetOpener(QWidget* window, TNoteLook* look);
    // Makes a change on every note window; set with the opener. Unset, a change
    // for all notes reaches none but the opener.
    std::function<void(const TLookChange& change)> ToAllNotes;

    QCheckBox* chkApply2AllNote;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    // The texts come from language, or when it is null from the main window's table
    // (an empty table while there is no main window).
    TFmAppearanceDialog(QWidget* owner, const TLanguageObject* language, QSize clientSize);

    [[nodiscard]] const TLanguageObject& Language() const { return *FLanguage; }

    // To the opening note, or with apply-to-all to every note window of the process.
    void SendToNotes(const TLookChange& change) const;
    // To every note window (to the opener alone when nobody said how to reach them all).
    void ToAll(const TLookChange& change) const;

    // The three steps of a change that notes show before it is kept.
    void Preview(TLookValue set, int value);
    void Commit(TLookValue set, int value);
    void Revert(TLookValue set, int value);

    // Sets the shared texts; each dialog adds its own.
    void WMUpdateLanguage() override;

private:
    [[nodiscard]] bool AllNotes() const;
    void ToOpener(const TLookChange& change) const;

    // The opener's look is reached only while its window lives.
    QPointer<QWidget> FOpener;
    TNoteLook* FOpenerLook = nullptr;
    const TLanguageObject* FLanguage;
    // Some note other than the opener may be showing a preview.
    bool FPreviewedAll = false;
};
