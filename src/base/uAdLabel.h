#pragma once
// The advertisement line of note and alarm windows.

class QLabel;
class QString;

// Shows an entry's line exactly as written: neither the label nor its tooltip
// reads markup from the service.
void SetAdLabelText(QLabel* label, const QString& text);
