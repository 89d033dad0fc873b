// A large vosk.cfg's passes, split into parts that run at once: the parts of one pass read the
// same text and each gives its own result, which the pass then puts together in the order of
// the text, so that the result is the one a single walk gives.
#pragma once

#include <cstddef>
#include <exception>
#include <string_view>
#include <thread>
#include <vector>

namespace vosk::servercfg {

// The parts for a text of `size` bytes: one per 4 MB, one per processor, at most four; 1 for
// a small text, which is walked in this thread alone.
std::size_t PartsFor(std::size_t size);

// Tests set the bytes per part (0: as built), and so take the parts' path on small texts
// whatever the number of processors.
void SetPartBytesForTesting(std::size_t bytes);

// Runs work(i) for every part i < parts, the first in this thread and each other one in a
// thread of its own, and returns once all are done; what one throws is thrown here.
template <typename Work>
void RunParts(std::size_t parts, Work&& work) {
  std::vector<std::exception_ptr> failures(parts);
  {
    std::vector<std::jthread> others;
    others.reserve(parts - 1);
    for (std::size_t i = 1; i < parts; ++i) {
      others.emplace_back([&, i] {
        try {
          work(i);
        } catch (...) {
          failures[i] = std::current_exception();
        }
      });
    }
    try {
      work(0);
    } catch (...) {
      failures[0] = std::current_exception();
    }
  }
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

// Where the text splits into `parts` pieces of about one size: ascending offsets from 0 to the
// text's size. Each piece begins a line (after a CR, or after a CR LF), fewer pieces where the
// lines are too long to give them all.
std::vector<std::size_t> LineBoundedParts(std::string_view text, std::size_t parts);
// The same where any offset will do that does not fall between a CR and its LF.
std::vector<std::size_t> ByteBoundedParts(std::string_view text, std::size_t parts);

}  // namespace vosk::servercfg
