#include "base/uStoreError.h"

#include "base/uWindows.h"
#include "lang/uLanguageObject.h"

void ShowStoreError(QWidget* owner, const TLanguageObject& language, const QString& message) {
    MessageBoxW(owner, message, language.Otherstitle_dlgerror(), MB_OK | MB_ICONERROR);
}
