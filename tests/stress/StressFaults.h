#pragma once
// The fault phases of the campaign (see scripts/stress.sh for what each does and its figures).
#include "CampaignParts.h"

namespace brisel3::stress {

int StraysPhase(const Options& options);
int PendingDeletePhase(const Options& options);
int ViewerPhase(const Options& options);
int SnapshotPhase(const Options& options);
// Needs the log folder on a small volume of its own (a few MB).
int BigDiskPhase(const Options& options);

}  // namespace brisel3::stress
