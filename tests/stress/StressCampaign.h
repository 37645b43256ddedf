#pragma once
#include <string>
#include <vector>

namespace brisel3::stress {

// campaign PHASE [short] [noreader]: runs one phase (load, kills, killsteps, disk, disk-after,
// bigdisk, strays, pending, viewer, snapshots, releases, releases-trims, fairness, or short: a
// short load, kills, strays and snapshots phase), prints its line of figures and returns 0 when every figure is right.
int RunCampaign(const std::vector<std::wstring>& args);

}  // namespace brisel3::stress
