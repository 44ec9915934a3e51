/*
 * Runs HTTP requests through libcurl, with one Transfer per request kept in a map under its id.
 * start() sets up a handle and files it; poll() lets curl move data, and curl calls back into the
 * Transfer to fill in headers, body and progress. When curl reports an end, finish() records the
 * outcome and frees the curl objects, while the response waits in the map for take() or cancel().
 * Nothing advances unless poll() or wait() is called.
 */
#include "engine/net/http.h"

#include <algorithm>
#include <chrono>
#include <map>

#include <curl/curl.h>

#include "engine/core/text.h"

namespace eng::net {

namespace {

struct GlobalInit {
    GlobalInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

}  // namespace

std::optional<std::string> HttpResponse::header(std::string_view name) const {
    std::optional<std::string> found;
    // The scan goes on after a match and overwrites it, which is what makes the last of several
    // equal headers win.
    for (const auto& [k, v] : headers)
        if (eng::text::equalsIgnoreCase(k, name)) found = v;
    return found;
}

std::int64_t HttpResponse::contentLength() const {
    auto h = header("Content-Length");
    if (!h) return -1;
    std::int64_t n = 0;
    for (char c : std::string(eng::text::trim(*h))) {
        // Plain digits only: a sign or a list such as "5, 5" gives -1, just like a missing header.
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
        // Checked after each digit, so n is at most 2^50 before the next multiplication and cannot
        // overflow.
        if (n > (std::int64_t(1) << 50)) return -1;
    }
    return n;
}

std::string urlEncode(std::string_view s) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so bytes above 127 stay positive and the shift gives an index of 0 to 15. Byte
    // 0xE9 splits into 14 and 9 and becomes "%E9".
    for (unsigned char c : s) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += char(c);
        } else if (c == ' ') {
            // A plus sign means a space in form data and queries, but not in a URL path.
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

struct HttpClient::Impl {
    // Holds what one request needs while curl may touch it. Curl keeps raw pointers to this
    // object, errbuf and postFields, so its address must not change before release(); hence the
    // unique_ptr in the map.
    struct Transfer {
        RequestId id = 0;
        CURL* easy = nullptr;
        curl_mime* mime = nullptr;
        curl_slist* headerList = nullptr;
        std::string postFields;
        HttpRequest request;
        HttpResponse response;
        bool done = false;
        bool tooLarge = false;
        // Copied from the client in start(), so a new limit applies only to requests started
        // later.
        std::size_t maxBody = 0;
        double upNow = 0, upTotal = 0, downNow = 0, downTotal = 0;
        char errbuf[CURL_ERROR_SIZE] = {0};
    };

    CURLM* multi = nullptr;
    CURLSH* share = nullptr;
    RequestId nextId = 1;
    std::size_t maxBody = std::size_t(256) << 20;
    std::map<RequestId, std::unique_ptr<Transfer>> transfers;

    Impl() {
        // A function-local static runs curl's global set-up once, however many clients are made,
        // and before the first handle exists.
        static GlobalInit init;
        multi = curl_multi_init();
        share = curl_share_init();
        // Only cookies are shared. No lock callbacks are set, so a client has to be used from one
        // thread at a time.
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    }
    ~Impl() {
        // Transfers go first: curl will not free a share that an easy handle still uses.
        for (auto& [id, t] : transfers) release(*t);
        transfers.clear();
        curl_multi_cleanup(multi);
        curl_share_cleanup(share);
    }

    // Nulls each pointer it frees, so a second call does nothing; cancel() may meet a transfer
    // that finish() has already released. The easy handle goes first because it still refers to
    // the form and the header list.
    void release(Transfer& t) {
        if (t.easy) {
            curl_multi_remove_handle(multi, t.easy);
            curl_easy_cleanup(t.easy);
            t.easy = nullptr;
        }
        if (t.mime) curl_mime_free(t.mime), t.mime = nullptr;
        if (t.headerList) curl_slist_free_all(t.headerList), t.headerList = nullptr;
    }

    static size_t onBody(char* p, size_t size, size_t n, void* user) {
        auto* t = static_cast<Transfer*>(user);
        size_t len = size * n;
        // Tested before the append, so the body never passes the cap even when no length was
        // announced. With a cap of 100 and 90 bytes held, a chunk of 20 is refused whole.
        if (t->response.body.size() + len > t->maxBody) {
            // Curl reports the refusal only as a write error; this flag lets finish() name the
            // real cause.
            t->tooLarge = true;
            return 0;  // aborts the transfer
        }
        t->response.body.insert(t->response.body.end(), reinterpret_cast<std::uint8_t*>(p),
                                reinterpret_cast<std::uint8_t*>(p) + len);
        return len;
    }
    static size_t onHeader(char* p, size_t size, size_t n, void* user) {
        auto* t = static_cast<Transfer*>(user);
        size_t len = size * n;
        std::string_view line(p, len);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        if (line.substr(0, 5) == "HTTP/") {
            t->response.headers.clear();  // a new response (after 100 Continue or a redirect)
        } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
            t->response.headers.emplace_back(std::string(eng::text::trim(line.substr(0, colon))),
                                             std::string(eng::text::trim(line.substr(colon + 1))));
        }
        // The full length is returned although the line was trimmed, since a different count makes
        // curl abort the transfer.
        return len;
    }
    static int onProgress(void* user, curl_off_t dlt, curl_off_t dln, curl_off_t ult, curl_off_t uln) {
        auto* t = static_cast<Transfer*>(user);
        t->downTotal = double(dlt), t->downNow = double(dln), t->upTotal = double(ult), t->upNow = double(uln);
        // A nonzero result would abort the transfer.
        return 0;
    }

    void finish(CURL* easy, CURLcode code) {
        for (auto& [id, t] : transfers) {
            if (t->easy != easy) continue;
            long status = 0;
            // Must be read before release() destroys the handle. Without an answer it stays 0.
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            t->response.status = int(status);
            if (code == CURLE_OK) {
                // Success here means that an answer arrived, whatever its status: a 404 counts as
                // completed too.
                t->response.completed = true;
            } else {
                t->response.completed = false;
                // Goes from the specific to the general: the size cap, then curl's detailed
                // message, then the standard text for the code.
                t->response.error = t->tooLarge || code == CURLE_FILESIZE_EXCEEDED ? std::string("answer too large")
                                    : t->errbuf[0] ? std::string(t->errbuf)
                                                   : std::string(curl_easy_strerror(code));
            }
            t->done = true;
            release(*t);
            return;
        }
    }
};

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {}
HttpClient::~HttpClient() = default;

RequestId HttpClient::start(HttpRequest request) {
    auto t = std::make_unique<Impl::Transfer>();
    t->id = impl_->nextId++;
    t->maxBody = impl_->maxBody;
    t->request = std::move(request);
    CURL* e = curl_easy_init();
    t->easy = e;
    // The parameter has been moved from, so the request is read from the Transfer from here on.
    const HttpRequest& r = t->request;
    curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_SHARE, impl_->share);
    curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");  // cookie engine on, nothing read from disk
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Impl::onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errbuf);
    // Other schemes that curl knows, such as file, are refused.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Milliseconds keep fractions: 1.5 seconds becomes 1500.
    if (r.timeoutSeconds > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(r.timeoutSeconds * 1000.0));
    // An announced length past the cap ends the transfer before its body is read.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(t->maxBody));
    // An empty Expect header removes the one curl may add to larger posts, so the body does not
    // wait for a 100 Continue.
    t->headerList = curl_slist_append(t->headerList, "Expect:");
    for (const auto& [k, v] : r.headers) t->headerList = curl_slist_append(t->headerList, (k + ": " + v).c_str());
    // Curl does not copy the list, so it is kept in the Transfer until release().
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headerList);
    switch (r.method) {
        case HttpRequest::Method::Get: curl_easy_setopt(e, CURLOPT_HTTPGET, 1L); break;
        case HttpRequest::Method::Head: curl_easy_setopt(e, CURLOPT_NOBODY, 1L); break;
        case HttpRequest::Method::Post:
            if (r.file) {
                t->mime = curl_mime_init(e);
                for (const auto& [k, v] : r.fields) {
                    curl_mimepart* part = curl_mime_addpart(t->mime);
                    curl_mime_name(part, k.c_str());
                    // The explicit size lets a value contain zero bytes.
                    curl_mime_data(part, v.data(), v.size());
                }
                curl_mimepart* part = curl_mime_addpart(t->mime);
                curl_mime_name(part, r.file->field.c_str());
                curl_mime_data(part, reinterpret_cast<const char*>(r.file->data.data()), r.file->data.size());
                curl_mime_filename(part, r.file->fileName.c_str());
                curl_mime_type(part, r.file->contentType.c_str());
                curl_easy_setopt(e, CURLOPT_MIMEPOST, t->mime);
            } else {
                // Fields a = "1 2" and b = "x&y" give "a=1+2&b=x%26y".
                for (const auto& [k, v] : r.fields) {
                    if (!t->postFields.empty()) t->postFields += '&';
                    t->postFields += urlEncode(k) + "=" + urlEncode(v);
                }
                curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, long(t->postFields.size()));
                // Curl keeps this pointer without copying, so postFields must not change while the
                // transfer runs.
                curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->postFields.c_str());
            }
            break;
    }
    // Saved now because t is empty after the move.
    RequestId id = t->id;
    curl_multi_add_handle(impl_->multi, e);
    impl_->transfers[id] = std::move(t);
    return id;
}

void HttpClient::poll() {
    int running = 0;
    curl_multi_perform(impl_->multi, &running);
    int left = 0;
    // finish() removes the handle and so invalidates m; the handle and result are passed by value
    // and m is not used afterwards.
    while (CURLMsg* m = curl_multi_info_read(impl_->multi, &left))
        if (m->msg == CURLMSG_DONE) impl_->finish(m->easy_handle, m->data.result);
}

bool HttpClient::finished(RequestId id) const {
    auto it = impl_->transfers.find(id);
    return it != impl_->transfers.end() && it->second->done;
}

std::optional<HttpResponse> HttpClient::take(RequestId id) {
    auto it = impl_->transfers.find(id);
    if (it == impl_->transfers.end() || !it->second->done) return std::nullopt;
    HttpResponse r = std::move(it->second->response);
    // finish() has already freed the curl objects of a done transfer, so erasing the entry is
    // enough.
    impl_->transfers.erase(it);
    return r;
}

void HttpClient::cancel(RequestId id) {
    auto it = impl_->transfers.find(id);
    if (it == impl_->transfers.end()) return;
    // Detaches the handle first, so no later callback can reach the Transfer being erased.
    impl_->release(*it->second);
    impl_->transfers.erase(it);
}

float HttpClient::progress(RequestId id) const {
    auto it = impl_->transfers.find(id);
    if (it == impl_->transfers.end()) return 0;
    const auto& t = *it->second;
    if (t.done) return 1;
    // Both directions count together: 300 of 300 bytes sent and 100 of 700 received give 0.4.
    // Totals are 0 while curl does not know the lengths.
    double total = t.upTotal + t.downTotal;
    if (total <= 0) return 0;
    return float(std::clamp((t.upNow + t.downNow) / total, 0.0, 1.0));
}

std::size_t HttpClient::inFlight() const {
    std::size_t n = 0;
    for (const auto& [id, t] : impl_->transfers) n += t->done ? 0 : 1;
    return n;
}

void HttpClient::setMaxBodyBytes(std::size_t n) { impl_->maxBody = n; }

bool HttpClient::wait(RequestId id, int timeoutMs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        // Polling before looking at the clock gives even a zero time-out one attempt; other
        // transfers advance too.
        poll();
        auto it = impl_->transfers.find(id);
        if (it == impl_->transfers.end()) return false;
        if (it->second->done) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        int numfds = 0;
        // Sleeps until a socket is active, for at most 20 ms, so the loop does not spin.
        curl_multi_poll(impl_->multi, nullptr, 0, 20, &numfds);
    }
}

std::vector<std::string> HttpClient::cookies() const {
    std::vector<std::string> out;
    // The shared cookie jar is read through a throw-away handle attached to the share.
    CURL* e = curl_easy_init();
    curl_easy_setopt(e, CURLOPT_SHARE, impl_->share);
    curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
    curl_slist* list = nullptr;
    curl_easy_getinfo(e, CURLINFO_COOKIELIST, &list);
    for (curl_slist* p = list; p; p = p->next) out.emplace_back(p->data);
    curl_slist_free_all(list);
    curl_easy_cleanup(e);
    return out;
}

void HttpClient::clearCookies() {
    CURL* e = curl_easy_init();
    curl_easy_setopt(e, CURLOPT_SHARE, impl_->share);
    // The handle is attached to the share, so this empties the store that the client's requests
    // use.
    curl_easy_setopt(e, CURLOPT_COOKIELIST, "ALL");
    curl_easy_cleanup(e);
}

}  // namespace eng::net
