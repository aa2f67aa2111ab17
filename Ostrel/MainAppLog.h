#pragma once

#include "ostrel/HelperLogger.h"

// The reference application's own log: the journal and ostrel.log in the "Ostrel" log folder.
ostrel::HelperLogger& mainAppLog();
