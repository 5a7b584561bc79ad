#include "app/Translate.h"

// Filled in by the localization work; until then dialogs keep their English texts.
void TranslateDialog(QWidget*, int) {}
