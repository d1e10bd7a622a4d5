/*
 * Runs a job inside one set of catch clauses, so that its exceptions derived from std::exception
 * end as a status and a line of text.
 */
#include "run_job.h"

#include <new>
#include <ostream>

#include "exit_status.h"
#include "common/host_library.h"

namespace sehost {

int run_job(std::ostream& err, const std::function<int()>& job) {
    try {
        return job();
    } catch (const UsageError& error) {
        err << "sehost: " << error.what() << "\n";
        return kExitUsage;
    } catch (const Interrupted& error) {
        err << "sehost: " << error.what() << "; nothing was written\n";
        return kExitInterrupted;
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, its base, to give a plain wording.
        err << "sehost: out of memory\n";
        return kExitFailure;
    } catch (const std::exception& error) {
        err << "sehost: " << error.what() << "\n";
        return kExitFailure;
    }
}

}  // namespace sehost
