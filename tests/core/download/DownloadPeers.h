#pragma once
// The HTTP peers of the download suites, started once per test program:
// nginx (plain HTTP/1.1 and HTTPS with HTTP/2, its test certificate trusted
// through CurlHandle::setCaFile) and the misbehaving Python server.
#include <gtest/gtest.h>

#include <memory>

#include "core/update/CurlHandle.h"
#include "tests/core/download/DownloadTestUtil.h"
#include "tests/servers/http/BadHttpServer.h"
#include "tests/servers/http/NginxServer.h"

namespace vorn_test {

class DownloadPeers : public ::testing::Environment {
public:
    void SetUp() override {
        s_nginx.reset(new NginxServer());
        s_bad.reset(new BadHttpServer());
        ASSERT_TRUE(s_nginx->started()) << s_nginx->error();
        ASSERT_TRUE(s_bad->started());
        CurlHandle::setCaFile(s_nginx->caFile());
    }
    void TearDown() override {
        CurlHandle::setCaFile("");
        s_nginx.reset();
        s_bad.reset();
        s_wrongName.reset();
    }
    static NginxServer& nginx() { return *s_nginx; }
    // An HTTPS nginx whose certificate names another host ("wrong.example"),
    // started on first use. Its caFile() is also a CA that does not know the
    // main nginx's certificate.
    static NginxServer& wrongName() {
        if (!s_wrongName) {
            NginxServer::Options options;
            options.certName = "wrong.example";
            s_wrongName.reset(new NginxServer(options));
        }
        return *s_wrongName;
    }
    // Trusts `caFile` for the scope, then the main nginx's again.
    struct TrustOnly {
        explicit TrustOnly(const std::string& caFile) { CurlHandle::setCaFile(caFile); }
        ~TrustOnly() { CurlHandle::setCaFile(s_nginx->caFile()); }
    };
    static BadHttpServer& bad() { return *s_bad; }

private:
    static std::unique_ptr<NginxServer> s_nginx;
    static std::unique_ptr<BadHttpServer> s_bad;
    static std::unique_ptr<NginxServer> s_wrongName;
};

}  // namespace vorn_test

