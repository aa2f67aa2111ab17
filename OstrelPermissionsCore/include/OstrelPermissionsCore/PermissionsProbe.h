#pragma once

#include <future>

#include "OstrelPermissionsCore/ProbeSnapshot.h"

// The calling process's grants, read from the system without prompting anyone.
namespace PermissionsProbe {

using OstrelPermissionsHelperSupport::ProbeSnapshot;

// Cheap, synchronous, never fails.
ProbeSnapshot snapshot();

// As `snapshot()`, but when the cheap screen answer is no, the slower screen query decides
// `screenRecording`. Runs on a thread of its own, which the future owns (its last holder waits
// for the thread); the future always holds a value.
std::future<ProbeSnapshot> snapshotWithScreenCaptureKitProbe();

}  // namespace PermissionsProbe
