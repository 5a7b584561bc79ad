// Dialog translation: replaces the texts of a dialog's controls with those of the
// selected language file, addressed by the dialog's number and each control's number.
#pragma once

class QWidget;

// Controls carry their number in the dynamic property "controlId" (an int); the dialog's
// own caption is translated too. Missing keys leave the texts as they are.
inline constexpr const char* CONTROL_ID_PROPERTY = "controlId";
// A widget that is a dialog of its own (translated separately) carries "dialogId".
inline constexpr const char* DIALOG_ID_PROPERTY = "dialogId";

// Applies "IDD<dialogId>_Title" to the caption (a wizard page's title) and
// "IDD<dialogId>_<controlId>" to each numbered control. Absent or empty keys leave the
// text unchanged; the values are used as they stand (no line-break escapes).
void TranslateDialog(QWidget* dialog, int dialogId);

// Gives a control its number for TranslateDialog.
void SetControlId(QWidget* control, int controlId);
