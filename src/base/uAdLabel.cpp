#include "base/uAdLabel.h"

#include <QLabel>
#include <QTextDocument>

void SetAdLabelText(QLabel* label, const QString& text) {
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    // A tooltip has no format of its own: text that looks like markup goes
    // escaped inside markup, so it still reads as it was written.
    label->setToolTip(Qt::mightBeRichText(text)
                          ? QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>")
                          : text);
}
