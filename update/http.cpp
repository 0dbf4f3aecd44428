/*
 * Runs one blocking HTTPS GET through libcurl and hands the answer to the caller's callbacks. A
 * Transfer on the stack of http_get links the C callbacks to the request: headers are collected
 * first, the first body bytes trigger on_head, and the body then flows to on_body. Exceptions may
 * not cross libcurl's C code, so the write callback stores them and http_get throws them again
 * afterwards. http_get_text builds on this to collect a short answer in memory.
 */
#include "update/http.h"

#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>

#include <curl/curl.h>

#include "update/text_rules.h"

namespace vh2::update {

HttpStatusError::HttpStatusError(long status)
    : NetworkError("the server answered with status " + std::to_string(status)), status_(status) {}

namespace {

void global_init() {
  // curl_global_init must run once before other use and is not thread-safe in every libcurl, so
  // parallel first requests wait here.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  const Request* request = nullptr;
  CURL* curl = nullptr;
  Response response;
  bool head_seen = false;
  std::exception_ptr failure;  // thrown by a callback, rethrown after perform
  bool cancelled = false;

  // The body's first bytes (or the end of a bodiless answer) close the head.
  void close_head() {
    if (head_seen) return;
    // Set before the callback runs, so a callback that throws is not called a second time.
    head_seen = true;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    // Stays -1 when the server gives no length, so callers must test for a value above 0.
    curl_off_t cl = -1;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &cl) == CURLE_OK) {
      response.content_length = cl;
    }
    // A caller with on_head judges the status alone; only without one does a status of 400 or more
    // throw here.
    if (request->on_head) {
      request->on_head(response);
    } else if (response.status >= 400) {
      throw HttpStatusError(response.status);
    }
  }
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    t->response.headers.clear();  // a new response (after a redirect or a 100)
    return size * count;
  }
  auto colon = line.find(':');
  if (colon != std::string::npos) {
    // Names are stored in lower case, so look them up that way. When a header is repeated, the
    // last one wins.
    t->response.headers[ascii_lower(trim_blank(line.substr(0, colon)))] = trim_blank(line.substr(colon + 1));
  }
  return size * count;
}

size_t on_write(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  try {
    t->close_head();
    if (t->request->on_body) t->request->on_body(data, size * count);
  } catch (...) {
    // Covers on_head as well as on_body, since close_head runs inside this try. The error return
    // makes libcurl stop the transfer.
    t->failure = std::current_exception();
    return CURL_WRITEFUNC_ERROR;
  }
  return size * count;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->request->cancelled && t->request->cancelled()) {
    t->cancelled = true;
    // Any value other than 0 makes libcurl abort. This is also called while no data arrives, so a
    // stalled transfer can still be cancelled.
    return 1;
  }
  return 0;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

Response http_get(const Request& request) {
  global_init();
  // A request cancelled beforehand ends without any connection being opened.
  if (request.cancelled && request.cancelled()) throw TransferCancelled();
  // Only HTTPS leaves this program: anything else is an unreachable server.
  if (ascii_lower(request.url).rfind("https://", 0) != 0) {
    throw NetworkError("only https addresses are used");
  }
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) throw NetworkError("the network library could not start");
  std::unique_ptr<curl_slist, SlistDeleter> headers;
  for (const auto& h : request.headers) {
    auto* l = curl_slist_append(headers.get(), h.c_str());
    if (!l) throw NetworkError("out of memory");
    // curl_slist_append answers the same head once the list has an entry, so reset alone would
    // free the list in use. If it fails, the old list is still owned and gets freed.
    headers.release();
    headers.reset(l);
  }

  Transfer t;
  t.request = &request;
  t.curl = curl.get();
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "VesperHollowII-Updater");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  // Release files are served through a redirect; follow it, but never off HTTPS
  // (libcurl would otherwise follow an https-to-http redirect).
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (const char* ca = std::getenv(TEST_CA_VARIABLE); ca && *ca) {
    curl_easy_setopt(c, CURLOPT_CAINFO, ca);
  }
  // Keeps libcurl from using signals for timeouts, which is not sound in a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, request.limits.connect_seconds);
  // There is no limit on the total time: a transfer ends only if it stays below stall_bytes per
  // second for stall_seconds. A large file on a slow line can thus finish.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, request.limits.stall_bytes);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, request.limits.stall_seconds);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_write);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  // libcurl leaves the progress callback uncalled by default, and cancelling depends on it.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);

  CURLcode rc = curl_easy_perform(c);
  // Comes first because a throwing callback also makes rc an error; testing rc earlier would
  // replace the real reason with a general write error.
  if (t.failure) std::rethrow_exception(t.failure);
  if (t.cancelled || rc == CURLE_ABORTED_BY_CALLBACK) throw TransferCancelled();
  if (rc != CURLE_OK) throw NetworkError(curl_easy_strerror(rc));
  t.close_head();  // a response without a body
  return t.response;
}

std::string http_get_text(const std::string& url, const std::vector<std::string>& headers,
                          const NetLimits& limits, std::size_t max_bytes) {
  std::string body;
  Request r;
  r.url = url;
  r.headers = headers;
  r.limits = limits;
  r.on_body = [&](const char* d, std::size_t n) {
    // Checked before appending, so body never grows past max_bytes; an answer of exactly that
    // length is accepted. The exception travels through on_write and comes out of http_get.
    if (body.size() + n > max_bytes) throw AnswerTooLong("the answer is too long");
    body.append(d, n);
  };
  http_get(r);
  return body;
}

}  // namespace vh2::update
