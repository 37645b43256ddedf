#pragma once
// Phases of several writers of different kinds on one log (see scripts/stress.sh for what each
// does and its figures): writers of the previous release beside writers of this one, and one
// writer beside a busy neighbour process.
#include <string>
#include <vector>

#include "CampaignParts.h"

namespace brisel3::stress {

// Writers of the previous release and of this one in rounds: "releases" on a fresh log each
// round, never trimmed; "releases-trims" on one log that is trimmed again and again.
int ReleasesPhase(const Options& options, bool withTrims);
// The longest wait of a writer while another process's threads write back to back: with
// both locks, or with the lock file alone (the previous release's mutex name held by another
// kind of object).
int FairnessPhase(const Options& options, bool lockFileAlone);

// The writer role of the rounds: waits for each round's go event, makes its reports, and
// releases the done semaphore once per thread and round.
int RunRoundWriter(const std::vector<std::wstring>& args);

}  // namespace brisel3::stress
