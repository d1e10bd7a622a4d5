// Every command's errors, mapped to one message and the exit status table.
#pragma once

#include <functional>
#include <iosfwd>

namespace sehost {

// Runs `job` and answers its status; an error becomes one line on `err`
// ("sehost: ...") and kExitFailure, kExitUsage or kExitInterrupted.
int run_job(std::ostream& err, const std::function<int()>& job);

}  // namespace sehost
