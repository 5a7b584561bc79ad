/*
 * Fetches paths from one HTTP server through libcurl and streams each answer to a receiver, the
 * head first and then the body in pieces. Open checks host and port and stores the origin that Get
 * needs. Get drives a single easy handle through a multi handle, so that it can call the pump
 * between steps while it blocks. The callbacks reach the request through Impl, whose request state
 * is set anew for each attempt. A receiver that refuses data ends the transfer as Stopped, and
 * only a failed connect is repeated.
 */
#include "update/HttpSession.h"

#include <curl/curl.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace {

void InitCurl()
{
    static std::once_flag once;
    // libcurl's global set-up has to come before its other calls; call_once keeps sessions created
    // on several threads from running it twice.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsHostNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_';
}

bool IsHexOrColon(char c)
{
    return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9') || c == ':' || c == '.';
}

// The host as it goes into an address: a name or IPv4 address as it is, an IPv6 address
// in brackets; empty when the text is neither.
std::string HostForUrl(const std::string& host)
{
    // 253 characters is the longest a DNS name can be in text form.
    if (host.empty() || host.size() > 253)
        return {};
    std::string inner = host;
    // Brackets are taken off first, so "::1" and "[::1]" both end up as "[::1]". A bare "[]" keeps
    // its brackets and then fails the character check.
    if (inner.front() == '[' && inner.back() == ']' && inner.size() > 2)
        inner = inner.substr(1, inner.size() - 2);
    // A host name cannot contain a colon, so one marks an IPv6 address. Just the characters are
    // checked here, not whether the address is well formed.
    if (inner.find(':') != std::string::npos) {
        for (const char c : inner) {
            if (!IsHexOrColon(c))
                return {};
        }
        return "[" + inner + "]";
    }
    if (inner.front() == '-' || inner.front() == '.')
        return {};
    for (const char c : inner) {
        if (!IsHostNameChar(c))
            return {};
    }
    return inner;
}

// A server path as it goes on the request line: the slashes as written (doubled ones
// too), bytes that may not appear there percent-encoded.
std::string EncodePath(const std::string& path)
{
    static const char* const HEX = "0123456789ABCDEF";
    std::string out;
    // "a b" becomes "/a%20b". A percent sign is kept, so text that is already encoded is not
    // encoded twice, and a question mark still starts a query.
    if (path.empty() || path.front() != '/')
        out += '/';
    for (const char ch : path) {
        // A plain char may be negative from 0x80 up, which would break both the range test and the
        // table index; as unsigned, 0xC3 gives "%C3".
        const auto c = static_cast<unsigned char>(ch);
        const bool keep = c > 0x20 && c < 0x7F && c != '#' && c != '"' && c != '<' && c != '>' && c != '\\' &&
                          c != '^' && c != '`' && c != '{' && c != '|' && c != '}';
        if (keep) {
            out += ch;
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
    return out;
}

} // namespace

// Owns both libcurl handles for the session's lifetime; the remaining fields belong to one attempt
// of one request.
struct CHttpSession::Impl {
    CURLM* pMulti = nullptr;
    CURL* pEasy = nullptr;

    // State of the running request, reached from libcurl's callbacks.
    IHttpReceiver* pReceiver = nullptr;
    HttpResponseHead head;
    bool bHeadDelivered = false;
    // Tells a refusal by the receiver from a network failure, since libcurl reports both as an
    // error.
    bool bStopped = false;

    ~Impl()
    {
        // The easy handle goes first, as libcurl asks for; Get has already detached it from the
        // multi handle by then.
        if (pEasy)
            curl_easy_cleanup(pEasy);
        if (pMulti)
            curl_multi_cleanup(pMulti);
    }

    // Called from both callbacks and from Get. The flag is set before the receiver is called, so
    // the head arrives at most once per attempt.
    bool DeliverHead()
    {
        if (bHeadDelivered)
            return true;
        bHeadDelivered = true;
        curl_easy_getinfo(pEasy, CURLINFO_RESPONSE_CODE, &head.nStatus);
        curl_off_t length = -1;
        // A length of -1 means the server did not announce one.
        if (curl_easy_getinfo(pEasy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
            length = -1;
        head.nContentLength = length;
        if (!pReceiver->OnHead(head)) {
            bStopped = true;
            return false;
        }
        return true;
    }

    // libcurl hands over one complete header line per call, and an empty line closes a head.
    // Returning anything but the byte count aborts the transfer.
    static size_t OnHeaderLine(char* pData, size_t size, size_t count, void* pUser)
    {
        auto* self = static_cast<Impl*>(pUser);
        const size_t bytes = size * count;
        const bool blankLine = (bytes == 2 && pData[0] == '\r' && pData[1] == '\n') || (bytes == 1 && pData[0] == '\n');
        if (blankLine) {
            long status = 0;
            curl_easy_getinfo(self->pEasy, CURLINFO_RESPONSE_CODE, &status);
            // Interim answers (100 Continue and the like) are followed by the real head.
            if (status >= 200 && !self->DeliverHead())
                return 0;
        }
        return bytes;
    }

    static size_t OnBody(char* pData, size_t size, size_t count, void* pUser)
    {
        auto* self = static_cast<Impl*>(pUser);
        const size_t bytes = size * count;
        // Ensures the receiver has the head before any data, even if no header line delivered it.
        if (!self->DeliverHead())
            return 0;
        if (!self->pReceiver->OnData(pData, bytes)) {
            self->bStopped = true;
            return 0;
        }
        return bytes;
    }
};

CHttpSession::CHttpSession(std::string strUserAgent)
    : m_pImpl(std::make_unique<Impl>()), m_strUserAgent(std::move(strUserAgent))
{
    InitCurl();
}

CHttpSession::~CHttpSession() = default;

// Does not contact the server: success means the address is usable and the handles exist. The old
// origin is cleared first, so a failed Open does not leave the previous server in place.
bool CHttpSession::Open(const std::string& strHost, int nPort, std::string* pError)
{
    m_strOrigin.clear();
    const std::string host = HostForUrl(strHost);
    if (host.empty()) {
        if (pError)
            *pError = "The update server's name \"" + strHost + "\" is not a valid host name.";
        return false;
    }
    if (nPort < 1 || nPort > 65535) {
        if (pError)
            *pError = "The update server's port " + std::to_string(nPort) + " is not a valid port number.";
        return false;
    }
    // Handles from an earlier Open are reused, and with them the connections the multi handle
    // keeps alive.
    if (!m_pImpl->pMulti)
        m_pImpl->pMulti = curl_multi_init();
    if (!m_pImpl->pEasy)
        m_pImpl->pEasy = curl_easy_init();
    if (!m_pImpl->pMulti || !m_pImpl->pEasy) {
        if (pError)
            *pError = "The network library could not be initialised.";
        return false;
    }
    m_strOrigin = "http://" + host + ":" + std::to_string(nPort);
    return true;
}

std::string CHttpSession::UrlFor(const std::string& strPath) const
{
    return m_strOrigin + EncodePath(strPath);
}

// Blocks until the request ends, with the receiver and the pump called from inside. Neither may
// start another Get on this session, because both requests would share the same easy handle and
// Impl state.
HttpResult CHttpSession::Get(const std::string& strPath, IHttpReceiver& receiver)
{
    HttpResult result;
    if (!IsOpen()) {
        result.strError = "There is no connection to the update server.";
        return result;
    }
    Impl& impl = *m_pImpl;
    CURL* easy = impl.pEasy;
    const std::string url = UrlFor(strPath);
    char errorText[CURL_ERROR_SIZE] = {};

    for (int attempt = 0;; ++attempt) {
        impl.pReceiver = &receiver;
        impl.head = HttpResponseHead{};
        impl.bHeadDelivered = false;
        impl.bStopped = false;
        errorText[0] = 0;

        // Drops all options but keeps live connections, so each option has to be set again for
        // every attempt.
        curl_easy_reset(easy);
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http");
        // A redirect is not followed; its 3xx status reaches the receiver like any other answer.
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        // Keeps libcurl from folding "/./" and "/../", so the path is sent as EncodePath wrote it.
        curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(easy, CURLOPT_USERAGENT, m_strUserAgent.c_str());
        // Stops libcurl from using signals for time-outs, which do not mix with threads.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_timeouts.nConnectMs));
        // "Less than one byte per second for the stall time" ends a silent transfer.
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // libcurl counts whole seconds here, so the time is rounded up: 1500 ms becomes 2 and 1 ms
        // becomes 1. Zero stays zero, which turns the check off.
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>((m_timeouts.nStallMs + 999) / 1000));
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::OnHeaderLine);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &impl);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &impl);

        CURLcode code = CURLE_OK;
        bool connected = false;
        if (curl_multi_add_handle(impl.pMulti, easy) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
        } else {
            int running = 1;
            while (running > 0) {
                if (curl_multi_perform(impl.pMulti, &running) != CURLM_OK)
                    break;
                // Returns early when the socket has something to do. The 30 ms limit keeps the
                // pump running regularly on a quiet connection; without a pump a longer wait does
                // no harm.
                if (running > 0)
                    curl_multi_poll(impl.pMulti, nullptr, 0, m_fnPump ? 30 : 1000, nullptr);
                if (m_fnPump)
                    m_fnPump();
            }
            // Stands if the loop broke off before libcurl reported a result for this handle.
            code = CURLE_RECV_ERROR;
            int pending = 0;
            // The result is copied out here because the message is no longer valid once the handle
            // is removed.
            while (CURLMsg* msg = curl_multi_info_read(impl.pMulti, &pending)) {
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy)
                    code = msg->data.result;
            }
            curl_off_t connectTime = 0;
            curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connectTime);
            connected = connectTime > 0;
            // Has to happen before another attempt, as a handle still attached cannot be added
            // again.
            curl_multi_remove_handle(impl.pMulti, easy);
        }

        if (code == CURLE_OK && !impl.bHeadDelivered)
            impl.DeliverHead(); // a head without body still reaches the receiver
        result.head = impl.head;
        impl.pReceiver = nullptr;

        // Tested before the code, because a refusal also makes libcurl report an error and would
        // otherwise be taken for a network failure.
        if (impl.bStopped) {
            result.eOutcome = HttpOutcome::Stopped;
            return result;
        }
        // Completed only says that the transfer ended properly; a 404 lands here too, so callers
        // have to look at head.nStatus.
        if (code == CURLE_OK) {
            result.eOutcome = HttpOutcome::Completed;
            return result;
        }
        result.eOutcome = HttpOutcome::NetworkError;
        result.strError = errorText[0] ? errorText : curl_easy_strerror(code);

        // Only a connection that could not be made is tried again, not a silent server.
        // Nothing has reached the receiver yet, so the attempt can be repeated as a whole.
        const bool connectFailed = !impl.bHeadDelivered && (code == CURLE_COULDNT_CONNECT ||
                                                             (code == CURLE_OPERATION_TIMEDOUT && !connected));
        // attempt starts at 0, so with nConnectRetries at 2 the third failure is returned.
        if (!connectFailed || attempt >= m_timeouts.nConnectRetries)
            return result;
        // With a pump the delay is cut into slices of 20 ms so that it keeps being called; without
        // one a single sleep covers it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timeouts.nRetryDelayMs);
        while (std::chrono::steady_clock::now() < until) {
            if (m_fnPump)
                m_fnPump();
            std::this_thread::sleep_for(std::chrono::milliseconds(m_fnPump ? 20 : m_timeouts.nRetryDelayMs));
        }
    }
}
