// The bytes per part of a large text's passes, for one test's scope: small texts then take the
// parts' path, whatever the processors.
#pragma once

#include <cstddef>

#include "servercfg/parts.h"

namespace vosk::testing {

class ScopedPartBytes {
 public:
  explicit ScopedPartBytes(std::size_t bytes) { servercfg::SetPartBytesForTesting(bytes); }
  ~ScopedPartBytes() { servercfg::SetPartBytesForTesting(0); }
  ScopedPartBytes(const ScopedPartBytes&) = delete;
  ScopedPartBytes& operator=(const ScopedPartBytes&) = delete;
};

}  // namespace vosk::testing
