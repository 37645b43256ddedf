#pragma once
#include "errorhandler/ReportText.h"

namespace brisel3 {

// Local date and time read in one call, so the two cannot straddle midnight.
LocalDateTime CurrentLocalDateTime();

}  // namespace brisel3
