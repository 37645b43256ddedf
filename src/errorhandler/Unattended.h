#pragma once
// Whether anyone can see a report's box: a process whose window station is not visible (a
// service, a task that runs without a logged-on user, a job started remotely) has no one to
// press OK, so its reports skip the box.
namespace brisel3::errorhandler {

// True only when the process's window station is known to be invisible; where the check
// itself fails, false, so that the box is shown as usual.
bool RunsUnattended() noexcept;

}  // namespace brisel3::errorhandler
