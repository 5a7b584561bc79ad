/*
 * Shows a modal question or notice and translates the clicked button into an answer number. The
 * style is read in parts: one bit group picks the icon, another the buttons. Captions come from
 * the language lookup, with English as the default.
 */
#include "app/MessageBox.h"

#include "app/Language.h"

#include <QMessageBox>
#include <QPushButton>

namespace {
MessageBoxHook g_hook;
}

QString ProgramTitle()
{
    return QStringLiteral("Tarvex Snapmend");
}

void SetMessageBoxHook(MessageBoxHook hook)
{
    g_hook = std::move(hook);
}

int ShowMessageBox(QWidget* parent, const QString& text, uint32_t style)
{
    // Checked before a widget is created, so a hooked call needs no window. The hook's answer is
    // returned unchecked.
    if (g_hook)
        return g_hook(text, style);

    QMessageBox box(parent);
    box.setWindowTitle(ProgramTitle());
    box.setText(text);
    // The icon sits in bits 4 to 7: 0x1020 gives 0x20, the question icon, whatever buttons are
    // asked for.
    switch (style & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }

    struct Choice { QAbstractButton* button; int answer; };
    // Pairs buttons with answers; the box owns the buttons, so the pointers hold as long as it
    // lives.
    std::vector<Choice> choices;
    auto add = [&](const char* key, const char* english, QMessageBox::ButtonRole role, int answer) {
        QPushButton* button = box.addButton(LoadLangQString(key, QString::fromUtf8(english)), role);
        choices.push_back({button, answer});
        return button;
    };
    // Tested before the low bits, because this flag lies outside them.
    if (style & MB_YESTOALLNO) {
        box.setDefaultButton(add("IDS_YES", "&Yes", QMessageBox::YesRole, IDYES));
        add("IDS_YESTOALL", "Y&es to All", QMessageBox::YesRole, IDYESTOALL);
        // Escape or closing the window counts as clicking this button, so dismissing the question
        // answers No.
        box.setEscapeButton(add("IDS_NO", "&No", QMessageBox::NoRole, IDNO));
    } else if ((style & 0xF) == MB_YESNO) {
        box.setDefaultButton(add("IDS_YES", "&Yes", QMessageBox::YesRole, IDYES));
        box.setEscapeButton(add("IDS_NO", "&No", QMessageBox::NoRole, IDNO));
    } else {
        QPushButton* ok = add("IDS_OK", "OK", QMessageBox::AcceptRole, IDOK);
        box.setDefaultButton(ok);
        box.setEscapeButton(ok);
    }
    box.exec();
    for (const Choice& choice : choices)
        if (box.clickedButton() == choice.button)
            return choice.answer;
    return (style & 0xF) == MB_OK && !(style & MB_YESTOALLNO) ? IDOK : IDNO;
}
