/*
 * Builds a fixed set of labels, two clickable links and an OK button, all in the constructor.
 * Widgets get their English text and control numbers first, then the layout, and the translation
 * runs over the finished dialog. A last pass puts an anchor back around link captions that came
 * out of the translation as plain text. The two static address functions supply both passes, so
 * the targets are written down once.
 */
#include "app/AboutDlg.h"

#include "app/Translate.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#ifndef SNAPMEND_WEB_SITE
// Applies when the build defines no value. A value from the build must be a string literal,
// because QStringLiteral accepts nothing else.
#define SNAPMEND_WEB_SITE "https://www.tarvex.com/snapmend/"
#endif
#ifndef SNAPMEND_SUPPORT_MAIL
#define SNAPMEND_SUPPORT_MAIL "support@tarvex.com"
#endif
#ifndef SNAPMEND_VERSION_TEXT
#define SNAPMEND_VERSION_TEXT ""
#endif

namespace {

// Numbers handed to SetControlId. Two labels share -1, so that number does not tell them apart.
enum {
    IDC_WEB_SITE = 1037,
    IDC_SUPPORT_MAIL = 1038,
    IDC_UNNUMBERED = -1,   // the about box's texts without a number of their own
    IDOK_BUTTON = 1,
};

QLabel* MakeLink(QWidget* parent, const QString& target, const QString& text, int controlId)
{
    auto* link = new QLabel(parent);
    // The two-argument arg() fills both places in one pass, so a percent sequence inside the
    // target is not taken for a placeholder. Both parts are escaped because the label renders them
    // as HTML.
    link->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(target.toHtmlEscaped(), text.toHtmlEscaped()));
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::TextBrowserInteraction);
    link->setOpenExternalLinks(true);   // the desktop's handler opens it
    // Keeps the real target visible even when the caption is translated.
    link->setToolTip(target);
    SetControlId(link, controlId);
    return link;
}

} // namespace

QString CAboutDlg::WebSiteAddress()
{
    return QStringLiteral(SNAPMEND_WEB_SITE);
}

QString CAboutDlg::SupportMailAddress()
{
    return QStringLiteral(SNAPMEND_SUPPORT_MAIL);
}

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent)
{
    setProperty(DIALOG_ID_PROPERTY, int(IDD));
    setWindowTitle(QStringLiteral("About Tarvex Snapmend"));

    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon(QStringLiteral(":/snapmend/icons/snapmend.svg")).pixmap(64, 64));
    icon->setAlignment(Qt::AlignTop);

    auto* name = new QLabel(QStringLiteral("<b>Tarvex Snapmend</b> %1").arg(QStringLiteral(SNAPMEND_VERSION_TEXT)), this);
    auto* copyright = new QLabel(QStringLiteral("Copyright \u00A9 Tarvex. All rights reserved."), this);
    SetControlId(name, IDC_UNNUMBERED);
    SetControlId(copyright, IDC_UNNUMBERED);

    // The texts are set before the translation, the link targets after it: a language
    // file may rename a link but never redirect it.
    QLabel* web = MakeLink(this, WebSiteAddress(), WebSiteAddress(), IDC_WEB_SITE);
    QLabel* mail = MakeLink(this, QStringLiteral("mailto:") + SupportMailAddress(), SupportMailAddress(), IDC_SUPPORT_MAIL);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    SetControlId(buttons->button(QDialogButtonBox::Ok), IDOK_BUTTON);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* texts = new QVBoxLayout;
    texts->addWidget(name);
    texts->addWidget(copyright);
    texts->addSpacing(8);
    texts->addWidget(web);
    texts->addWidget(mail);
    texts->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addSpacing(12);
    top->addLayout(texts, 1);
    // Passing the dialog makes this its top-level layout. The nested layouts have no parent until
    // addLayout hands them over.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);

    // Gets just the dialog and its number, so the child widgets and their control numbers have to
    // be in place by now.
    TranslateDialog(this, IDD);
    // Whatever caption a translation gave the links, they keep their targets.
    for (auto [link, target] : {std::pair{web, WebSiteAddress()},
                                std::pair{mail, QStringLiteral("mailto:") + SupportMailAddress()}}) {
        if (!link->text().startsWith(QStringLiteral("<a ")))
            link->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(target.toHtmlEscaped(), link->text().toHtmlEscaped()));
    }
    setMinimumWidth(360);
}
