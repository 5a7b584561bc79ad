// The program's message boxes: the title of the program, the icon and buttons that the
// style asks for, the button captions from the language file. Tests answer them through
// a hook instead of a window.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class QWidget;

// The program's title, shown on every message box.
QString ProgramTitle();

// Shows a modal box; style is MB_OK / MB_YESNO / MB_YESTOALLNO combined with an
// MB_ICON... value (engine/WindowSink.h). Returns IDOK, IDYES, IDYESTOALL or IDNO.
int ShowMessageBox(QWidget* parent, const QString& text, uint32_t style);

// While set, ShowMessageBox asks the hook instead of showing a box (tests).
using MessageBoxHook = std::function<int(const QString& text, uint32_t style)>;
void SetMessageBoxHook(MessageBoxHook hook);
