// The program's message boxes: the title of the program, the icon and buttons that the
// style asks for, the button captions from the language file. Tests answer them through
// a hook instead of a window.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class QWidget;

// Message-box styles and answers, with the values the pages and language files know.
enum : uint32_t {
    MB_OK = 0x0000,
    MB_YESNO = 0x0004,
    MB_YESNOCANCEL = 0x0003,
    MB_ICONERROR = 0x0010,
    MB_ICONQUESTION = 0x0020,
    MB_ICONEXCLAMATION = 0x0030,
    MB_ICONINFORMATION = 0x0040,
    // The overwrite question: Yes, Yes to All, No.
    MB_YESTOALLNO = 0x1000,
};

enum : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDYES = 6,
    IDNO = 7,
    IDYESTOALL = 19,
};

// The program's title, shown on every message box.
QString ProgramTitle();

// Shows a modal box; style is MB_OK / MB_YESNO / MB_YESTOALLNO combined with an
// MB_ICON... value. Returns IDOK, IDYES, IDYESTOALL or IDNO.
int ShowMessageBox(QWidget* parent, const QString& text, uint32_t style);

// While set, ShowMessageBox asks the hook instead of showing a box (tests).
using MessageBoxHook = std::function<int(const QString& text, uint32_t style)>;
void SetMessageBoxHook(MessageBoxHook hook);
