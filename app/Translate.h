// Dialog translation: replaces the texts of a dialog's controls with those of the
// selected language file, addressed by the dialog's number and each control's number.
#pragma once

class QWidget;

// Controls carry their number in the dynamic property "controlId" (an int); the dialog's
// own caption is translated too. Missing keys leave the texts as they are.
void TranslateDialog(QWidget* dialog, int dialogId);
