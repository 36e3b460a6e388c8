/*
 * Gives tests a self-deleting folder and plain file access, in binary mode so that bytes stay
 * unchanged.
 */
#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace vorn_test {

TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "vorn-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so tmpl then holds the real path.
    if (!mkdtemp(&tmpl[0])) throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

std::string TempDir::write(const std::string& relative, const std::string& content) const {
    fs::path p = fs::path(m_path) / relative;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << content;
    return p.string();
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string sourceDir() { return VORN_SOURCE_DIR; }
std::string binaryDir() { return VORN_BINARY_DIR; }

}  // namespace vorn_test
