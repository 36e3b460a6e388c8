/*
 * Runs a Python HTTP server as a child process and learns its port from the first line the script
 * prints. The rest depends on that port: url() builds addresses from it, and requestCount() uses
 * them to ask the running server through libcurl. The destructor stops the child.
 */
#include "tests/servers/http/BadHttpServer.h"

#include <curl/curl.h>
#include <signal.h>

#include <cstdlib>

#include "tests/support/TestSupport.h"

namespace vorn_test {

BadHttpServer::BadHttpServer(int idleSeconds) {
    const std::string script = sourceDir() + "/tests/servers/http/bad_http_server.py";
    if (!m_child.start({"python3", script, "--idle", std::to_string(idleSeconds)}, true)) return;
    std::string line;
    // "port 8080" gives 8080. Any other line, or none within 20 seconds, leaves m_port at 0, which
    // started() reports as failure.
    if (m_child.readLine(&line, 20000) && line.compare(0, 5, "port ") == 0)
        m_port = static_cast<uint16_t>(std::atoi(line.c_str() + 5));
}

BadHttpServer::~BadHttpServer() { m_child.stop(SIGTERM, 5000); }

std::string BadHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

namespace {
size_t collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}
}  // namespace

int BadHttpServer::requestCount(const std::string& key) const {
    std::string body;
    CURL* curl = curl_easy_init();
    if (!curl) return -1;
    // The key brings its own slash: "/pack/2000" asks for /_count/pack/2000.
    const std::string u = url("/_count" + key);
    curl_easy_setopt(curl, CURLOPT_URL, u.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    CURLcode rc = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return rc == CURLE_OK ? std::atoi(body.c_str()) : -1;
}

std::string BadHttpServer::patternBytes(int64_t n) {
    std::string out;
    out.reserve(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) out.push_back(static_cast<char>('a' + i % 26));
    return out;
}

}  // namespace vorn_test
