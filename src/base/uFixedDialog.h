#pragma once
// A dialog in the program's dialog font (Tahoma 8 pt, or what fontconfig puts
// in its place) that takes its texts from the current language. Its designed size is
// its smallest: a dialog built on a layout grows where a language's texts or the
// desktop's font need more room, so no caption is ever cut off.

#include <QDialog>
#include <initializer_list>

class QHBoxLayout;
class QLayout;

class TFixedDialog : public QDialog {
    Q_OBJECT
protected:
    TFixedDialog(QWidget* parent, Qt::WindowFlags flags, QSize clientSize);

    // Centred on the screen it is on, not on its owner (a note may sit at an edge).
    void CenterOnScreen();
    // Sets every text from the current language (the dialog's own part).
    virtual void WMUpdateLanguage() = 0;
    // Every text from the current language, the controls named for assistive
    // tools, and the dialog as large as the new texts need.
    void UpdateLanguage(); // was WM_UPDATELANGUAGE, WM_USER + 70
    bool event(QEvent* e) override;
    // Places the controls by this layout from now on; the size given at
    // construction becomes the smallest the dialog gets.
    void UseLayout(QLayout* layout);
    // Makes the dialog as large as its texts now need (at least its designed size).
    void FitContents();
    // The row of buttons under a dialog's controls: the buttons at its right end.
    [[nodiscard]] static QHBoxLayout* ButtonRow(std::initializer_list<QWidget*> buttons);
    // Tab walks these in this order.
    static void SetTabOrder(std::initializer_list<QWidget*> widgets);

private:
    QSize FDesignedSize;
};
