#include "tests/core/download/DownloadPeers.h"

namespace vorn_test {

std::unique_ptr<NginxServer> DownloadPeers::s_nginx;
std::unique_ptr<BadHttpServer> DownloadPeers::s_bad;
std::unique_ptr<NginxServer> DownloadPeers::s_wrongName;

namespace {
::testing::Environment* const g_peers = ::testing::AddGlobalTestEnvironment(new DownloadPeers);
}

}  // namespace vorn_test
