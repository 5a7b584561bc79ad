#include "app/Translate.h"

#include "app/Language.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QWizardPage>

namespace {

// The value of an "IDD" key, when present and not empty (empty leaves the text alone).
bool DialogText(const QString& key, QString* text)
{
    return LookupLangValue(key, text) && !text->isEmpty();
}

void SetControlText(QWidget* control, const QString& text)
{
    if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(control))
        group->setTitle(text);
    else if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setText(text);
    else
        control->setWindowTitle(text);
}

} // namespace

void TranslateDialog(QWidget* dialog, int dialogId)
{
    if (!dialog)
        return;
    QString text;
    if (DialogText(QStringLiteral("IDD%1_Title").arg(dialogId), &text)) {
        if (auto* page = qobject_cast<QWizardPage*>(dialog))
            page->setTitle(text);
        else
            dialog->setWindowTitle(text);
    }
    // Qt places controls inside frames and group boxes, so every numbered descendant
    // counts; a nested dialog with its own number is left to its own translation.
    const auto children = dialog->findChildren<QWidget*>();
    for (QWidget* child : children) {
        QVariant id = child->property(CONTROL_ID_PROPERTY);
        if (!id.isValid() || child->property(DIALOG_ID_PROPERTY).isValid())
            continue;
        if (DialogText(QStringLiteral("IDD%1_%2").arg(dialogId).arg(id.toInt()), &text))
            SetControlText(child, text);
    }
}

void SetControlId(QWidget* control, int controlId)
{
    control->setProperty(CONTROL_ID_PROPERTY, controlId);
}
