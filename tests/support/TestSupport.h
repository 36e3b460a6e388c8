#pragma once
// Shared test helpers.
#include <string>

namespace vorn_test {

// A fresh temporary folder, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return m_path; }  // without trailing "/"
    // Writes a file (creating parent folders) and returns its full path.
    std::string write(const std::string& relative, const std::string& content) const;
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

private:
    std::string m_path;
};

std::string readFile(const std::string& path);
std::string sourceDir();  // the repository root
std::string binaryDir();  // the build tree

}  // namespace vorn_test
