/*
 * Runs one blocking curl transfer per call on a fresh easy handle and packs the outcome into a
 * Response. The request itself is the user pointer of both callbacks, so the caller's functions
 * run inside perform, on the calling thread, and may abort the transfer from there.
 */
#include "wendle/net/HttpRequest.h"

#include <curl/curl.h>

#include <mutex>

namespace tavik::wendle::http {
namespace {

void global_init() {
    // Requests can begin on several threads; call_once makes the others wait until the set-up has
    // finished.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

size_t write_block(char* data, size_t size, size_t count, void* user) {
    const Request* request = static_cast<const Request*>(user);
    const size_t n = size * count;
    if (request->on_data && !request->on_data(data, n))
#ifdef CURL_WRITEFUNC_ERROR
        return CURL_WRITEFUNC_ERROR;
#else
        return n == 0 ? 1 : 0; // any count other than n aborts
#endif
    return n;
}

int progress(void* user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
    const Request* request = static_cast<const Request*>(user);
    // Curl passes the total first, the caller's function takes it second. Negative values become
    // 0, since the cast would turn -1 into a huge count.
    const bool abort = request->on_progress(static_cast<uint64_t>(received < 0 ? 0 : received),
                                            static_cast<uint64_t>(total < 0 ? 0 : total));
    return abort ? 1 : 0;
}

} // namespace

Response perform(const Request& request) {
    global_init();
    Response response;
    CURL* handle = curl_easy_init();
    if (!handle) {
        response.error = "no HTTP handle";
        return response;
    }
    // Curl writes here until the cleanup, so the buffer must live as long as the handle. Starting
    // empty lets the first character show whether curl left a text.
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // Addresses come from the network: nothing but the web protocols.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 10L);
    // A server that stops sending never holds the program: the transfer
    // ends after 30 s below one byte a second.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, 30L);
    if (!request.user_agent.empty())
        curl_easy_setopt(handle, CURLOPT_USERAGENT, request.user_agent.c_str());
    if (request.post_body) {
        // The size must be set before the copy: curl then copies that many bytes instead of
        // stopping at the first zero byte.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.post_body->size()));
        curl_easy_setopt(handle, CURLOPT_COPYPOSTFIELDS, request.post_body->c_str());
    }
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, write_block);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &request);
    if (request.on_progress) {
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, progress);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &request);
    } else {
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 1L);
    }
    const CURLcode code = curl_easy_perform(handle);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    response.status = status;
    // A 404 still counts as completed; ok and ok_2xx judge the status.
    response.completed = code == CURLE_OK;
    if (!response.completed)
        response.error = error[0] ? error : curl_easy_strerror(code);
    curl_easy_cleanup(handle);
    return response;
}

} // namespace tavik::wendle::http
