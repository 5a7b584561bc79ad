// The about box: program name, version, copyright, and links to the web site and the
// support mail, each opened by the desktop's handler.
#pragma once

#include <QDialog>

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 100 };
    explicit CAboutDlg(QWidget* parent = nullptr);

    static QString WebSiteAddress();
    static QString SupportMailAddress();
};
