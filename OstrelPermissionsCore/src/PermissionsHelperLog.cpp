/*
 * Instantiates the log facade for PermissionsHelperLogConfig in this one translation unit.
 */
#include "OstrelPermissionsCore/PermissionsHelperLog.h"

template struct ostrel::LogFacade<PermissionsHelperLogConfig>;
