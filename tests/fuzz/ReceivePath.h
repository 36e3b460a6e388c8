#pragma once
// The receive path as one function of arbitrary bytes, shared by the
// libFuzzer target and the corpus replay test: the bytes are cut into reads,
// framed into a small receive queue (format G or T, chosen by the first
// byte), the queue is drained as the main thread would, and every record is
// decoded by both decoders. Raw input is fed to the decoders as well.
// Violated invariants abort (the fuzzer's finding); otherwise returns the
// number of records delivered.
#include <cstddef>
#include <cstdint>

namespace vorn_fuzz {

int runReceivePath(const uint8_t* data, size_t size);

}  // namespace vorn_fuzz
