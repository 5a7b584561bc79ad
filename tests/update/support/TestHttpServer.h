// A real HTTP server on 127.0.0.1 for the update tests (a Python process started and
// ended by the test), with per-path behaviours: error statuses, redirects, missing
// content length, truncated bodies, silence.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class CTestHttpServer {
public:
    CTestHttpServer();
    ~CTestHttpServer();

    bool IsRunning() const { return m_nPort > 0; }
    int Port() const { return m_nPort; }

    // Puts a file under the served root; relPath like "update_v1/snapmend_update.ini".
    void WriteFile(const QString& relPath, const QByteArray& bytes);
    // The folder served as "/".
    QString RootPath() const { return m_root.path(); }
    // Gives the exact request path a behaviour (see http_test_server.py).
    void SetRoute(const QString& requestPath, const QJsonObject& rule);
    // The request paths received so far, as sent.
    QStringList Requests() const;

private:
    QTemporaryDir m_root;
    QTemporaryDir m_control;
    QJsonObject m_routes;
    QProcess m_process;
    int m_nPort = 0;
};

// A TCP port on 127.0.0.1 where nothing listens.
int ClosedLocalPort();
