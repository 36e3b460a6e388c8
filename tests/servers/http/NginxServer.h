#pragma once
// nginx from Debian as a loopback HTTP peer for the download tests and
// benchmarks: a temporary prefix (config, document root, logs, a test
// certificate) and two free 127.0.0.1 ports, plain HTTP/1.1 and HTTPS with
// HTTP/2. The destructor stops nginx (bounded) and removes the prefix.
//
// Locations (the same document root behind each prefix):
//   /...            static files, byte ranges, HEAD
//   /noranges/...   ranges switched off (max_ranges 0: a Range request gets
//                   200 and the whole file)
//   /slow/...       limited to rateBytesPerSecond per connection
//   /status/404, /status/500   that status with a small body
//   /redirect/...   302 to the same path without "/redirect"
//   /to-http/...    (on the HTTPS port) 302 to the plain port, same path
//
// Use:
//   vorn_test::NginxServer nginx;
//   ASSERT_TRUE(nginx.started()) << nginx.error();
//   nginx.writeFile("a/b.bin", data);
//   std::string url = nginx.url("/a/b.bin");        // http://127.0.0.1:P/a/b.bin
//   std::string tls = nginx.tlsUrl("/a/b.bin");     // https://localhost:Q/a/b.bin
//   CurlHandle::setCaFile(nginx.caFile());          // trust the test certificate
// The certificate is made by the `openssl` command, self-signed for
// "localhost" and 127.0.0.1 (or for Options::certName alone), and serves as
// its own CA: another server's caFile() is a CA that does not know it. Needs the commands
// nginx and openssl on PATH. Depends on nothing but ChildProcess, so a
// benchmark may compile it in directly.
#include <cstdint>
#include <string>

#include "tests/servers/http/ChildProcess.h"

namespace vorn_test {

class NginxServer {
public:
    struct Options {
        bool https = true;
        int64_t rateBytesPerSecond = 64 * 1024;  // of /slow/
        std::string root;  // document root; empty: a folder in the prefix
        // The one name the certificate is made for (its subject and only
        // alternative name); another name makes every https URL (host
        // "localhost") a host-name mismatch.
        std::string certName = "localhost";
    };

    NginxServer();
    explicit NginxServer(const Options& options);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    bool started() const { return m_started; }
    const std::string& error() const { return m_error; }
    uint16_t port() const { return m_port; }
    uint16_t tlsPort() const { return m_tlsPort; }
    std::string url(const std::string& path) const;     // path starts with "/"
    std::string tlsUrl(const std::string& path) const;  // host "localhost"
    const std::string& root() const { return m_root; }  // without trailing "/"
    const std::string& caFile() const { return m_caFile; }
    // Writes a file under the document root (creating folders); its full path.
    std::string writeFile(const std::string& relative, const std::string& data) const;
    // The requests nginx logged so far ("METHOD URI STATUS BYTES RANGE" per
    // line), for asserting what a client asked for.
    std::string accessLog() const;

    // Stops nginx now (also done by the destructor); true when it exited.
    bool stop();

private:
    bool start(const Options& options);

    std::string m_prefix;
    std::string m_root;
    std::string m_caFile;
    std::string m_error;
    uint16_t m_port = 0, m_tlsPort = 0;
    ChildProcess m_nginx;
    bool m_started = false;
};

}  // namespace vorn_test
