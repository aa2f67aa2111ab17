#pragma once

#include <future>

#include "OstrelPermissionsCore/ProbeSnapshot.h"

// The calling process's grants, read from the system without prompting anyone.
namespace PermissionsProbe {

using OstrelPermissionsHelperSupport::ProbeSnapshot;

// Cheap, synchronous, never fails.
ProbeSnapshot snapshot();

// As `snapshot()`, but when the cheap screen answer is no, the slower screen query decides
// `screenRecording`. Runs on its own thread; the future always holds a value.
std::future<ProbeSnapshot> snapshotWithScreenCaptureKitProbe();

}  // namespace PermissionsProbe
