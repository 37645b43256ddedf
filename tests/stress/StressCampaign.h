#pragma once
#include <string>
#include <vector>

namespace brisel3::stress {

// campaign PHASE [short] [noreader]: runs one phase (load, kills, disk, disk-after, or short:
// a short load and kills phase), prints its line of figures and returns 0 when every figure is right.
int RunCampaign(const std::vector<std::wstring>& args);

}  // namespace brisel3::stress
