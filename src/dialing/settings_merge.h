#pragma once
// A save of the settings applied to the file as it now is: only what this
// copy changed goes over what another copy may have saved meanwhile.
#include "dialing/settings.h"

namespace tavlik {

// Row by row of the settings table: mine where it differs from read (the
// file as this copy read it), else the row as the file now holds it.
Settings MergeSettings(const Settings& read, const Settings& mine, const Settings& now);

}  // namespace tavlik
