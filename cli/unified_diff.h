// The unified diff that `set --dry-run` prints.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vosk::cli {

// The lines of `before` and `after` (ending at CR LF, a lone CR or LF; the ends are not
// printed) as a unified diff with `context` lines around each change, headed by
// "--- NAME" / "+++ NAME (after)". Each printed line goes through `show` first (masking,
// conversion for the terminal). Empty when the texts are equal.
std::string UnifiedDiff(std::string_view before, std::string_view after, std::string_view name,
                        const std::function<std::string(std::string_view)>& show, int context = 3);

}  // namespace vosk::cli
