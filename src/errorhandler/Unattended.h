#pragma once
// Whether anyone can see a report's box: a process whose window station is not visible (a
// service, a task that runs without a logged-on user, a job started remotely) has no one to
// press OK, and neither has a process in session 0, where no user works since session 0
// isolation (an interactive service's WinSta0 there is marked visible all the same). Such
// reports skip the box.
namespace brisel3::errorhandler {

// True only when the process is known to run in session 0 or its window station is known to be
// invisible; where the window station's check itself fails, false, so that the box is shown.
bool RunsUnattended() noexcept;

}  // namespace brisel3::errorhandler
