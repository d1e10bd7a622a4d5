/*
 * One table pairs each status with its word and both lookups scan it, so the two directions cannot
 * disagree; a new status needs a row here.
 */
#include "status.h"

namespace sehost::validate {
namespace {
constexpr struct {
    Status status;
    const char* name;
} kNames[] = {{Status::pass, "pass"},       {Status::warning, "warning"}, {Status::skipped, "skipped"},
              {Status::fail, "fail"},       {Status::crashed, "crashed"}, {Status::timed_out, "timed-out"}};
}  // namespace

const char* status_name(Status status) {
    for (const auto& entry : kNames)
        if (entry.status == status) return entry.name;
    return "fail";
}

// Leaves status untouched when nothing matches; the comparison is exact, case included.
bool status_from_name(const std::string& name, Status& status) {
    for (const auto& entry : kNames)
        if (name == entry.name) {
            status = entry.status;
            return true;
        }
    return false;
}

}  // namespace sehost::validate
