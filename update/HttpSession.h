// A plain-HTTP client for the update server (libcurl): one host and port, GET requests by
// path, the body handed over in blocks as it arrives. Redirections are never followed,
// only the http scheme is spoken, and connections to the server are reused. A failed
// connection is retried once after a short pause; a server that stops sending for the
// stall time ends the request. The system's proxy variables are honoured.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct HttpResponseHead {
    long nStatus = 0;
    std::int64_t nContentLength = -1; // -1: the server announced no length
};

// Receives one response: the head once all headers have arrived, then the body in
// blocks. Returning false from either ends the transfer.
class IHttpReceiver {
public:
    virtual ~IHttpReceiver() = default;
    virtual bool OnHead(const HttpResponseHead& head) = 0;
    virtual bool OnData(const char* pData, size_t nBytes) = 0;
};

enum class HttpOutcome {
    Completed,    // the whole body was received
    NetworkError, // connect, time-out, transfer or protocol failure
    Stopped,      // the receiver ended the transfer
};

struct HttpResult {
    HttpOutcome eOutcome = HttpOutcome::NetworkError;
    HttpResponseHead head;
    std::string strError; // the network error's text
};

struct HttpTimeouts {
    int nConnectMs = 30000;   // to establish one connection
    int nConnectRetries = 1;  // further attempts after a failed connection
    int nRetryDelayMs = 1000; // pause before a retry
    int nStallMs = 30000;     // longest time without any data once connected
};

class CHttpSession {
public:
    explicit CHttpSession(std::string strUserAgent);
    ~CHttpSession();
    CHttpSession(const CHttpSession&) = delete;
    CHttpSession& operator=(const CHttpSession&) = delete;

    // Chooses the server; false (with the reason in *pError) for a host name or port that
    // cannot be part of an http address. No network access happens here.
    bool Open(const std::string& strHost, int nPort, std::string* pError);
    bool IsOpen() const { return !m_strOrigin.empty(); }

    void SetTimeouts(const HttpTimeouts& timeouts) { m_timeouts = timeouts; }
    // Called often while a request runs (keeps a window responsive); may be empty.
    void SetEventPump(std::function<void()> fnPump) { m_fnPump = std::move(fnPump); }

    // Sends GET for path (sent as written: doubled slashes stay) and feeds the receiver.
    HttpResult Get(const std::string& strPath, IHttpReceiver& receiver);

    // The address a path is requested from (for messages and tests).
    std::string UrlFor(const std::string& strPath) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
    std::string m_strUserAgent;
    std::string m_strOrigin; // "http://host:port"
    HttpTimeouts m_timeouts;
    std::function<void()> m_fnPump;
};
