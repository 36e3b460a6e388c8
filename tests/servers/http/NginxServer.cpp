/*
 * Runs a private nginx for as long as the object lives. The constructor makes a temporary prefix
 * and repeats start() until a try succeeds; start() makes the certificate, picks ports, writes the
 * configuration, launches nginx and polls until it accepts connections. The other methods build on
 * what start() stored: the URLs on the ports, writeFile() on the document root. Check started()
 * first, because a failed start is only recorded there and in error().
 */
#include "tests/servers/http/NginxServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace vorn_test {

namespace {

// Each try picks new ports, and three tries of 10000 ms bound the wait for readiness to 30
// seconds.
const int kStartTries = 3;
const int kReadyWaitMs = 10000;

// sin_port stays 0, so bind() lets the kernel choose an unused port and getsockname() reads it
// back. Returns 0 on failure. Closing the socket gives the port up before nginx binds it, so
// another process can take it in between; the constructor's retries cover that case.
uint16_t freePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    uint16_t port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    close(fd);
    return port;
}

bool accepts(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The shell is there for the redirection that silences the command. Single quotes keep spaces
// within an argument, so an argument must not contain a single quote itself. True means the shell
// ended within 3000 polls of 10 ms, about 30 seconds.
bool runQuiet(const std::vector<std::string>& argv) {
    ChildProcess child;
    std::vector<std::string> args = {"sh", "-c"};
    std::string command;
    for (const std::string& a : argv) command += "'" + a + "' ";
    args.push_back(command + ">/dev/null 2>&1");
    if (!child.start(args, false)) return false;
    for (int i = 0; i < 3000 && child.running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !child.running();
}

// Shared by both server blocks so that they serve the same paths. With a rate of 65536, a 1 MiB
// file under /slow/ takes about 16 seconds. The doubled backslash leaves \n for nginx to expand,
// so the 404 body is 10 bytes.
std::string locations(const std::string& root, int64_t rate) {
    std::ostringstream s;
    s << "    root " << root << ";\n"
      << "    location /noranges/ { alias " << root << "/; max_ranges 0; }\n"
      << "    location /slow/ { alias " << root << "/; limit_rate " << rate << "; }\n"
      << "    location = /status/404 { return 404 \"not found\\n\"; }\n"
      << "    location = /status/500 { return 500 \"server error\\n\"; }\n"
      << "    location /redirect/ { rewrite ^/redirect(/.*)$ $1 redirect; }\n";
    return s.str();
}

}  // namespace

NginxServer::NginxServer() : NginxServer(Options()) {}

NginxServer::NginxServer(const Options& options) {
    char tmpl[] = "/tmp/vorn-nginx-XXXXXX";
    if (!mkdtemp(tmpl)) {
        m_error = "mkdtemp failed";
        return;
    }
    m_prefix = tmpl;
    for (int i = 0; i < kStartTries && !m_started; ++i) m_started = start(options);
}

// nginx stops before its folder is deleted, so it no longer writes logs there. The prefix is empty
// when mkdtemp failed, and a root given in Options outside the prefix is left alone.
NginxServer::~NginxServer() {
    stop();
    std::error_code ec;
    if (!m_prefix.empty()) fs::remove_all(m_prefix, ec);
}

// SIGTERM is nginx's fast shutdown: it drops open connections, so a /slow/ transfer does not hold
// up the exit.
bool NginxServer::stop() {
    bool clean = m_nginx.stop(SIGTERM, 5000);
    m_started = false;
    return clean;
}

bool NginxServer::start(const Options& options) {
    m_root = options.root.empty() ? m_prefix + "/html" : options.root;
    std::error_code ec;
    for (const char* d : {"/logs", "/tmp"}) fs::create_directories(m_prefix + d, ec);
    fs::create_directories(m_root, ec);

    const std::string cert = m_prefix + "/cert.pem", key = m_prefix + "/key.pem";
    // A retry keeps the same prefix and so reuses the certificate of the earlier try.
    if (options.https && !fs::exists(cert)) {
        const std::string names = options.certName == "localhost" ? "subjectAltName=DNS:localhost,IP:127.0.0.1"
                                                                  : "subjectAltName=DNS:" + options.certName;
        if (!runQuiet({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                       "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=" + options.certName,
                       "-addext", names})) {
            m_error = "openssl could not make the test certificate";
            return false;
        }
    }
    m_caFile = options.https ? cert : std::string();
    m_port = freePort();
    m_tlsPort = options.https ? freePort() : 0;
    if (!m_port || (options.https && !m_tlsPort)) {
        m_error = "no free port";
        return false;
    }

    // "daemon off" keeps nginx the direct child, so that m_nginx watches and signals the master
    // process itself. Logs, pid file and temporary paths all lie in the prefix, which keeps
    // instances apart and lets an unprivileged user run them.
    std::ostringstream conf;
    conf << "worker_processes 1;\n"
         << "daemon off;\n"
         << "pid " << m_prefix << "/nginx.pid;\n"
         << "error_log " << m_prefix << "/logs/error.log warn;\n";
    if (geteuid() == 0) conf << "user root;\n";  // the workers read the private temporary folders
    conf << "events { worker_connections 256; }\n"
         << "http {\n"
         << "  default_type application/octet-stream;\n"
         << "  log_format vorn '$request_method $request_uri $status $body_bytes_sent $http_range';\n"
         << "  access_log " << m_prefix << "/logs/access.log vorn;\n"
         << "  client_body_temp_path " << m_prefix << "/tmp/body;\n"
         << "  proxy_temp_path " << m_prefix << "/tmp/proxy;\n"
         << "  fastcgi_temp_path " << m_prefix << "/tmp/fastcgi;\n"
         << "  uwsgi_temp_path " << m_prefix << "/tmp/uwsgi;\n"
         << "  scgi_temp_path " << m_prefix << "/tmp/scgi;\n"
         << "  sendfile on;\n"
         << "  keepalive_timeout 5;\n"
         << "  server {\n"
         << "    listen 127.0.0.1:" << m_port << ";\n"
         << locations(m_root, options.rateBytesPerSecond) << "  }\n";
    if (options.https) {
        conf << "  server {\n"
             << "    listen 127.0.0.1:" << m_tlsPort << " ssl http2;\n"
             << "    ssl_certificate " << cert << ";\n"
             << "    ssl_certificate_key " << key << ";\n"
             << locations(m_root, options.rateBytesPerSecond)
             << "    location /to-http/ { rewrite ^/to-http(/.*)$ http://127.0.0.1:" << m_port << "$1 redirect; }\n"
             << "  }\n";
    }
    conf << "}\n";
    const std::string confPath = m_prefix + "/nginx.conf";
    {
        // The inner scope closes and flushes the file before nginx reads it.
        std::ofstream out(confPath);
        out << conf.str();
    }
    // -e names the error log before the configuration is parsed, so syntax errors land in the file
    // that is read into m_error below.
    if (!m_nginx.start({"nginx", "-p", m_prefix + "/", "-e", m_prefix + "/logs/error.log", "-c", confPath}, false)) {
        m_error = "nginx could not be started";
        return false;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadyWaitMs);
    // An nginx that exits early, for instance because a port was taken, ends the wait at once.
    // With https on, both ports must accept.
    while (std::chrono::steady_clock::now() < deadline) {
        if (!m_nginx.running()) break;
        if (accepts(m_port) && (!options.https || accepts(m_tlsPort))) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Ends this child before the next try reuses m_nginx.
    m_nginx.stop(SIGTERM, 2000);
    m_error = "nginx did not start: " + readText(m_prefix + "/logs/error.log");
    return false;
}

std::string NginxServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::string NginxServer::tlsUrl(const std::string& path) const {
    return "https://localhost:" + std::to_string(m_tlsPort) + path;
}

std::string NginxServer::writeFile(const std::string& relative, const std::string& data) const {
    const std::string path = m_root + "/" + relative;
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    return path;
}

// nginx logs a request when it finishes, so a client may have its response slightly before the
// line appears.
std::string NginxServer::accessLog() const { return readText(m_prefix + "/logs/access.log"); }

}  // namespace vorn_test
